#!/usr/bin/env bash
# Builds everything and runs every test and check: the format check; that the
# paths docs/architecture.md names exist; the unit
# and X11 tests (these start private Xvfb servers of their own);
# clang-tidy; the Debian package, its installed program and XScreenSaver's
# daemon running it; a packager's build without tests, installed stripped;
# the display-free tests again built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the X11 layer's tests and a few runs of the
# program with them, and the clock's helper thread with ThreadSanitizer; and
# the Windows build under Wine.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh || exit 1

jobs=$(nproc)
status=0

scripts/check-format.sh || status=1
scripts/check-doc-paths.sh || status=1

# BUILD_TESTING stated: scripts/run.sh may have configured this tree without tests.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSPARKS_WERROR=ON >/dev/null || exit 1
cmake --build build -j"$jobs" || exit 1
ctest --test-dir build --output-on-failure -j"$jobs" || status=1
scripts/check-tidy.sh build || status=1

# The Debian package, installed program and XScreenSaver's daemon.
tests/package/check-package.sh build || status=1

# A packager's build: no tests, warnings not fatal, installed stripped.
cmake -S . -B build-packager -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null || exit 1
cmake --build build-packager -j"$jobs" || exit 1
if ctest --test-dir build-packager -N | grep -q 'Test *#'; then
  echo "BUILD_TESTING=OFF still registers tests" >&2
  status=1
fi
tests/package/check-install.sh build-packager || status=1

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSPARKS_CORE_ONLY=ON -DSPARKS_SANITIZE=ON -DSPARKS_WERROR=ON >/dev/null || exit 1
cmake --build build-sanitize -j"$jobs" || exit 1
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" || status=1

# The X11 layer, where the signal handling, the GLUT helper thread and the
# window tables that re-entrant event pumps change live, under the same
# sanitizers: the tests labelled sanitize-x11 (its own tests, and the
# program's /S ended by a key and by SIGTERM and /P whose host window is
# destroyed; tests/x11/ gives the labels). Mesa's and Xlib's memory kept until
# exit is left aside (tests/sanitize/lsan-x11.supp says what and why).
cmake -S . -B build-sanitize-x11 -DCMAKE_BUILD_TYPE=Debug -DSPARKS_SANITIZE=ON -DSPARKS_WERROR=ON >/dev/null || exit 1
cmake --build build-sanitize-x11 -j"$jobs" --target x11_platform_tests sparks saver_tests host_tests preview_tests ||
  exit 1
LSAN_OPTIONS="suppressions=$(pwd)/tests/sanitize/lsan-x11.supp" \
  ctest --test-dir build-sanitize-x11 --output-on-failure --no-tests=error -L '^sanitize-x11$' || status=1

# The frame clock's start on its GLUT helper thread, with ThreadSanitizer.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DSPARKS_SANITIZE_THREAD=ON -DSPARKS_WERROR=ON >/dev/null || exit 1
cmake --build build-tsan -j"$jobs" --target clock_thread_tests || exit 1
ctest --test-dir build-tsan --output-on-failure --no-tests=error -L '^sanitize-thread$' || status=1

# The Windows screen saver, cross-built and tested under Wine.
scripts/test-windows.sh || status=1

exit $status

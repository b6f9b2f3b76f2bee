#!/usr/bin/env bash
# Builds everything and runs every test: the unit and integration tests
# (these start private Xvfb servers of their own); the Debian package, its
# installed program and XScreenSaver's daemon running it; a packager's build
# without tests, installed stripped; then the display-free tests again built
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh || exit 1

jobs=$(nproc)
status=0

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPARKS_WERROR=ON >/dev/null || exit 1
cmake --build build -j"$jobs" || exit 1
ctest --test-dir build --output-on-failure -j"$jobs" || status=1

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

# The Windows screen saver, cross-built and tested under Wine.
scripts/test-windows.sh || status=1

exit $status

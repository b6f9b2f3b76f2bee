#!/usr/bin/env bash
# Cross-builds the Windows screen saver, build-win/Sparks.scr, with mingw-w64
# with its installer and zip, and runs its tests under Wine: the core's unit
# tests as Windows programs, the Win32 layer's own tests, and Sparks.scr end
# to end on private Xvfb servers. scripts/test.sh runs it after the Linux tests.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run windows || exit 1

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DSPARKS_WERROR=ON >/dev/null ||
  { echo "test-windows: configuring build-win failed" >&2; exit 1; }
cmake --build build-win -j"$(nproc)" || { echo "test-windows: the Windows build failed" >&2; exit 1; }
# The installer and the zip, which the tests install from.
cmake --build build-win --target package >build-win/package.log 2>&1 ||
  { cat build-win/package.log >&2; echo "test-windows: making the installer and the zip failed" >&2; exit 1; }
# The tests share one Wine prefix and take turns with it.
ctest --test-dir build-win --output-on-failure

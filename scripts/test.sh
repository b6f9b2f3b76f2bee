#!/usr/bin/env bash
# Builds everything and runs every test: the unit and integration tests
# (these start private Xvfb servers of their own), then the display-free
# tests again built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh || exit 1

jobs=$(nproc)
status=0

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build build -j"$jobs" || exit 1
ctest --test-dir build --output-on-failure -j"$jobs" || status=1

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSPARKS_CORE_ONLY=ON -DSPARKS_SANITIZE=ON >/dev/null || exit 1
cmake --build build-sanitize -j"$jobs" || exit 1
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" || status=1

# The Windows screen saver, cross-built and tested under Wine.
scripts/test-windows.sh || status=1

exit $status

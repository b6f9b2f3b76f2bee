#!/usr/bin/env bash
# Runs clang-tidy, with the checks .clang-tidy names, over the project's own
# sources as the build in BUILD (default build/) compiles them. Any finding is
# an error: it is printed and the script fails.
# Usage: scripts/check-tidy.sh [BUILD]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

command -v run-clang-tidy >/dev/null || { echo "check-tidy: run-clang-tidy is not installed (clang-tidy)" >&2; exit 1; }
[ -f "$build/compile_commands.json" ] ||
  { echo "check-tidy: $build/compile_commands.json is missing; configure $build first" >&2; exit 1; }

log=$(mktemp /tmp/sparks-tidy.XXXXXX)
trap 'rm -f "$log"' EXIT
# The program's own sources: not the tests and benchmarks (GoogleTest's headers
# make each of them slow to check), not generated files.
if run-clang-tidy -quiet -p "$build" -j "$(nproc)" "^$(pwd)/(idle|lod|packaging|particles|platform|scene|shell)/" \
  >"$log" 2>&1; then
  echo "check-tidy: no findings"
  exit 0
fi
grep -v -e '^clang-tidy-[0-9]* ' -e 'warnings generated\.$' -e '^Suppressed [0-9]* warnings' \
  -e 'Use -header-filter=' -e 'Use -system-headers' "$log" >&2
echo "check-tidy: clang-tidy found problems (above)" >&2
exit 1

#!/usr/bin/env bash
# Checks that every tracked C and C++ file is formatted as .clang-format says;
# names each file that is not, and fails. `clang-format -i FILE` mends one.
set -uo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 1; }
files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || { echo "check-format: no C or C++ files found (not a git checkout?)" >&2; exit 1; }

bad=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: ${#bad[@]} of ${#files[@]} files are not formatted as .clang-format says:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "check-format: see the first lines that differ with: clang-format --dry-run FILE" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} C and C++ files are formatted"

#!/usr/bin/env bash
# Sparks.scr must run on a bare Windows: it may import only from DLLs that
# every Windows has (no C++ runtime or thread library beside it). And it must
# never keep the display awake: it neither imports nor names the calls that
# would (a name would be looked up at run time).
# Usage: check-imports.sh OBJDUMP FILE
set -u
objdump=${1:?objdump}
file=${2:?file}
allowed="kernel32.dll user32.dll gdi32.dll opengl32.dll glu32.dll shell32.dll winmm.dll msvcrt.dll advapi32.dll mpr.dll version.dll"
table=$("$objdump" -p "$file") || { echo "FAIL: $objdump cannot read $file"; exit 1; }
imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$table" | sort -u)
[ -n "$imports" ] || { echo "FAIL: no imports read from $file"; exit 1; }
status=0
for dll in $imports; do
  case " $allowed " in
  *" $dll "*) echo "ok: $dll" ;;
  *) echo "FAIL: $file imports $dll, which Windows does not ship"; status=1 ;;
  esac
done
for call in SetThreadExecutionState PowerSetRequest PowerCreateRequest; do
  if grep -q -a -w "$call" "$file"; then
    echo "FAIL: $file names $call, which keeps the display awake"
    status=1
  else
    echo "ok: no $call"
  fi
done
# The check reads names at all: one the program does import is found.
grep -q -a -w SwapBuffers "$file" || { echo "FAIL: no SwapBuffers read in $file"; status=1; }
exit $status

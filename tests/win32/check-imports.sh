#!/usr/bin/env bash
# Sparks.scr must run on a bare Windows: it may import only from DLLs that
# every Windows has (no C++ runtime or thread library beside it).
# Usage: check-imports.sh OBJDUMP FILE
set -u
objdump=${1:?objdump}
file=${2:?file}
allowed="kernel32.dll user32.dll gdi32.dll opengl32.dll glu32.dll shell32.dll winmm.dll msvcrt.dll advapi32.dll mpr.dll version.dll"
imports=$("$objdump" -p "$file" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
[ -n "$imports" ] || { echo "FAIL: no imports read from $file"; exit 1; }
status=0
for dll in $imports; do
  case " $allowed " in
  *" $dll "*) echo "ok: $dll" ;;
  *) echo "FAIL: $file imports $dll, which Windows does not ship"; status=1 ;;
  esac
done
exit $status

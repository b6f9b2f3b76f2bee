#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows tests: a new configuration,
# Wine's own windows not managed by an X window manager (so a window closes
# the moment the program destroys it), and no crash dialog (a crash must show
# in the output, not wait for a click).
# Usage: make-prefix.sh PREFIX
set -u
prefix=${1:?usage: make-prefix.sh PREFIX}
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

fail() { echo "make-prefix: $*" >&2; exit 1; }

wineserver -k >/dev/null 2>&1
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
log="$prefix.log"
wineboot --init >"$log" 2>&1 || { cat "$log" >&2; fail "wineboot --init failed"; }
wineserver -w
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$log" 2>&1 ||
  { cat "$log" >&2; fail "cannot set Managed=N"; }
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$log" 2>&1 ||
  { cat "$log" >&2; fail "cannot turn the crash dialog off"; }
wineserver -w
[ -f "$prefix/system.reg" ] || fail "no system.reg in $prefix"
grep -q '"Managed"="N"' "$prefix/user.reg" || fail "Managed=N did not reach user.reg"
echo "Wine prefix ready: $prefix ($(wine --version 2>/dev/null))"

#!/usr/bin/env bash
# Runs the real Sparks.scr under Wine on this display (start it under
# tests/integration/with-xvfb.sh) and checks one case from the outside:
#   saver-key      /S covers the screen, draws particles, writes the status
#                  line into its title; a typed key ends it with status 0
#   saver-mouse    /S: Shift alone and a pressed button leave it running; the
#                  button's release ends it with status 0
#   preview-close  /P in a test host window, ended by WM_CLOSE to the surface
#   preview-destroy  /P, ended by the host destroying its window
#   about          /C shows the about dialog with the version; Close ends it with 0
#   password       /A 1234 calls the password service with owner 1234 and
#                  ends with status 0
# Usage: e2e.sh CASE SPARKS_SCR TOOLS_DIR WORK_DIR
# Wine may report status 0 for a program that crashed, so every case also
# reads Wine's output for its crash report. Output goes to files in WORK_DIR.
set -u
case=${1:?case}
scr=${2:?Sparks.scr}
tools=${3:?tools folder}
work=${4:?work folder}
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
: "${WINEPREFIX:?e2e.sh: WINEPREFIX is not set}"
: "${DISPLAY:?e2e.sh: run it under with-xvfb.sh}"

rm -rf "$work"
mkdir -p "$work"
saver=""

finish() {
  [ -n "$saver" ] && kill "$saver" 2>/dev/null
  wineserver -k >/dev/null 2>&1
}
fail() {
  echo "FAIL ($case): $*"
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $log"; tail -n 40 "$log"; }
  done
  finish
  exit 1
}
no_crash() {
  if grep -E -h 'Unhandled exception|Unhandled page fault|page fault on' "$work"/*.log; then
    fail "Wine reports a crash"
  fi
}
# wait_until SECONDS COMMAND...: true once the command succeeds.
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}
running() { kill -0 "$saver" 2>/dev/null; }
stopped() { ! running; }
# exit_status_after SECONDS: the saver's exit status once it has ended.
exit_status_after() {
  wait_until "$1" stopped || fail "still running $1 s later"
  wait "$saver"
  local status=$?
  saver=""
  return $status
}

status_pattern='^-?[0-9.e+]+,-?[0-9.e+]+,-?[0-9.e+]+$'
status_window() { xdotool search --name "$status_pattern" 2>/dev/null | head -n 1; }
has_status_window() { [ -n "$(status_window)" ]; }

start_saver() {
  wine "$scr" "$@" >"$work/saver.log" 2>&1 &
  saver=$!
}

full_screen_saver() {
  start_saver /S
  wait_until 60 has_status_window || fail "no window titled with the status line"
  window=$(status_window)
  echo "status line: $(xdotool getwindowname "$window")"
  geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width/ {w=$2} /Height/ {h=$2} END {print x","y","w","h}')
  screen=$(xwininfo -root | awk '/Width/ {w=$2} /Height/ {h=$2} END {print "0,0,"w","h}')
  [ "$geometry" = "$screen" ] || fail "the window is at $geometry, the screen is $screen"
  echo "covers the screen: $geometry"
}

wine_path() { winepath -w "$1" 2>/dev/null; }

wineserver -k >/dev/null 2>&1   # a session of its own, on this display

case $case in
saver-key)
  full_screen_saver
  sleep 2   # the particle count grows from its start
  xwd -root -silent >"$work/screen.xwd" || fail "no screenshot"
  read -r lit colours < <(python3 "$here/screen-colours.py" "$work/screen.xwd" | sed 's/lit=\([0-9]*\) colours=\([0-9]*\)/\1 \2/')
  echo "screen: $lit lit pixels in $colours colours"
  [ "${lit:-0}" -ge 30 ] || fail "too few lit pixels for particles: ${lit:-none}"
  [ "${colours:-0}" -ge 4 ] || fail "particles of one or two colours only: ${colours:-none}"
  running || fail "ended before the key"
  xdotool key a
  exit_status_after 10
  status=$?
  [ $status -eq 0 ] || fail "exit status $status after the key"
  echo "a key ended it with status 0"
  ;;
saver-mouse)
  full_screen_saver
  xdotool key shift
  sleep 1.5
  running || fail "Shift alone ended it"
  xdotool mousedown 1
  sleep 1.5
  running || fail "pressing a button ended it"
  xdotool mouseup 1
  exit_status_after 10
  status=$?
  [ $status -eq 0 ] || fail "exit status $status after the release"
  echo "Shift and a press left it running; the release ended it with status 0"
  ;;
preview-close | preview-destroy)
  mode=${case#preview-}
  wine "$tools/PreviewHost.exe" "$(wine_path "$scr")" "$mode" >"$work/host.log" 2>&1
  status=$?
  cat "$work/host.log"
  [ $status -eq 0 ] || fail "the preview host reports a failure (status $status)"
  ;;
about)
  start_saver /C
  title="Sparks GL particle screensaver"
  wait_until 60 xdotool search --name "^$title\$" >/dev/null 2>&1 || fail "no dialog titled \"$title\""
  wine "$tools/WindowProbe.exe" dialog "$title" >"$work/probe.out" 2>&1 || fail "the probe cannot read the dialog"
  tr -d '\r' <"$work/probe.out" >"$work/probe.log"   # a Windows program's text output ends its lines with CR LF
  cat "$work/probe.log"
  grep -q '^dialog|topmost visible caption sysmenu|' "$work/probe.log" ||
    fail "the dialog is not a topmost fixed window with only a close box"
  # Wine hands a window's icon on to its X window.
  dialog_window=$(xdotool search --name "^$title\$" | head -n 1)
  xprop -id "$dialog_window" _NET_WM_ICON 2>/dev/null | grep -q 'Icon (32 x 32)' || fail "the dialog has no 32x32 icon"
  grep -q '^control|Edit|.*|visible vscroll multiline readonly|.*\\r\\nVersion: 0\.1\.148\\r\\n' "$work/probe.log" ||
    fail "no read-only multi-line text with \"Version: 0.1.148\""
  grep -q '^control|Static|.*|visible notify|Home page$' "$work/probe.log" || fail "no link label"
  grep -q '^control|Button|.*|Help$' "$work/probe.log" || fail "no Help button"
  close=$(awk -F'|' '$1 == "control" && $2 == "Button" && $9 == "Close" {print int(($4 + $6) / 2), int(($5 + $7) / 2)}' "$work/probe.log")
  [ -n "$close" ] || fail "no Close button"
  read -r x y <<<"$close"
  xdotool mousemove "$x" "$y" click 1
  exit_status_after 10
  status=$?
  [ $status -eq 0 ] || fail "exit status $status after Close"
  echo "Close at $x,$y ended it with status 0"
  ;;
password)
  # Wine's mpr.dll has the service as a stub that reports its arguments.
  WINEDEBUG=-all,fixme+mpr start_saver /A 1234
  exit_status_after 30
  status=$?
  [ $status -eq 0 ] || fail "exit status $status"
  grep -q 'PwdChangePasswordA "SCRSAVE" 0*4D2 0 0*$' <(tr -d '\r' <"$work/saver.log") ||
    fail "the password service was not called with \"SCRSAVE\", owner 1234 and 0, 0"
  echo "/A 1234 called PwdChangePasswordA(\"SCRSAVE\", 1234, 0, 0) and ended with status 0"
  ;;
*)
  echo "e2e.sh: no case '$case'" >&2
  exit 2
  ;;
esac

no_crash
finish
echo "PASS ($case)"

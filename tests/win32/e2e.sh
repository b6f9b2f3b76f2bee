#!/usr/bin/env bash
# Runs the real Sparks.scr under Wine on this display (start it under
# scripts/with-xvfb.sh) and checks one case from the outside:
#   saver-key      /S covers the screen, draws particles, writes the status
#                  line into its title; a typed key ends it with status 0
#   saver-mouse    /S: Shift alone and a pressed button leave it running; the
#                  button's release ends it with status 0
#   preview-close  /P in a test host window, ended by WM_CLOSE to the surface
#   preview-destroy  /P, ended by the host destroying its window
#   about          /C shows the about dialog with the version; Close ends it with 0
#   password       /A 1234 calls the password service with owner 1234 and
#                  ends with status 0
#   monitors-right two monitors, the second right of the primary: /S covers
#                  both, particles show on both over time, a click on the
#                  second ends it
#   monitors-left  the same with the primary on the right: the desktop starts
#                  left of (0, 0)
#   about-keys     the dialog from the keyboard: focus on a control at once,
#                  Tab and Shift+Tab move among the text, Help and Close, Space
#                  and Enter on Close end it with 0; Escape and Alt+F4 close it too
#   about-sent     BM_CLICK on Close, WM_COMMAND and WM_CLOSE, sent (not
#                  posted) from another process, end it with 0
#   help-pages     Help and the link open pages that exist, from a .scr in the
#                  system folder and from one copied on its own
#   dpi-144, dpi-192  at that DPI: /S covers the screen, /P fills a 320x240
#                  host exactly, the dialog's controls lie inside it
#   display-off    /S with the display reported off (the system's power-setting
#                  message, sent from another process): a frame a second and
#                  next to no CPU; drawing again at full pace once the display
#                  is dimmed (still showing); a key while off still ends it with 0
#   preview-load   20 previews in a row on a busy machine, each embeds and draws
#   installer      the installer beside SPARKS_SCR, silently into a fresh
#                  prefix, in a table of the user's choices before and
#                  between: install makes Sparks the chosen saver and turns
#                  the saver on, keeping the previous choice; uninstall puts
#                  that back unless the user chose another since, and takes
#                  back every file and key; the setup program's version and
#                  icon, Add/Remove Programs' icon and size, the icon's sizes
# Usage: e2e.sh CASE SPARKS_SCR TOOLS_DIR WORK_DIR
# Wine may report status 0 for a program that crashed, so every case also
# reads Wine's output for its crash report. Output goes to files in WORK_DIR.
set -u
case=${1:?case}
scr=${2:?Sparks.scr}
tools=${3:?tools folder}
work=${4:?work folder}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/session.sh
. "$here/../lib/session.sh"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
: "${WINEPREFIX:?e2e.sh: WINEPREFIX is not set}"
: "${DISPLAY:?e2e.sh: run it under with-xvfb.sh}"

rm -rf "$work"
mkdir -p "$work"
saver=""

# On the way out, whatever the outcome.
finish() {
  [ -n "$saver" ] && kill "$saver" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  [ -d "$work/prefix" ] && { wineserver -w; rm -rf "$work/prefix"; }
}
session_on_end finish
# Here a failed check ends the case, with the logs.
fail() {
  echo "FAIL ($case): $*"
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $log"; tail -n 40 "$log"; }
  done
  exit 1
}
no_crash() {
  if grep -E -h 'Unhandled exception|Unhandled page fault|page fault on' "$work"/*.log; then
    fail "Wine reports a crash"
  fi
}
running() { kill -0 "$saver" 2>/dev/null; }
stopped() { ! running; }
# exit_status_after SECONDS: the saver's exit status once it has ended.
exit_status_after() {
  wait_for "$1" "the saver to end" stopped || fail "still running $1 s later"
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
  wait_for 60 "the status window" has_status_window || fail "no window titled with the status line"
  window=$(status_window)
  echo "status line: $(xdotool getwindowname "$window")"
  geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width/ {w=$2} /Height/ {h=$2} END {print x","y","w","h}')
  screen=$(xwininfo -root | awk '/Width/ {w=$2} /Height/ {h=$2} END {print "0,0,"w","h}')
  [ "$geometry" = "$screen" ] || fail "the window is at $geometry, the screen is $screen"
  echo "covers the screen: $geometry"
}

wine_path() { winepath -w "$1" 2>/dev/null; }
probe() { wine "$tools/WindowProbe.exe" "$@" 2>/dev/null | tr -d '\r'; }

# Settings read when the Wine session starts: set them, then end the session.
wine_setting() {
  local value=(/v "$2")
  [ -z "$2" ] && value=(/ve)
  wine reg add "$1" "${value[@]}" /t "$3" /d "$4" /f >/dev/null 2>&1 || fail "cannot set $1 $2"
  wineserver -k >/dev/null 2>&1
  wineserver -w
}

# The saver's CPU over SECONDS, in percent of one CPU (every thread of it).
cpu_percent_over() {
  local ticks
  ticks=$(cpu_ticks_over "$saver" "$1") || return 1
  echo $((ticks * 100 / ($(getconf CLK_TCK) * $1)))
}
status_now() { xdotool getwindowname "$window" 2>/dev/null; }
# The status line's measured frame rate (its first number) at least N.
fps_at_least() { status_now | awk -F, -v n="$1" '$1 + 0 >= n {found = 1} END {exit !found}'; }
count_now() { status_now | awk -F, '{print int($3)}'; }
# The status line the same after N seconds: no frame fed the controller.
title_holds() {
  local before
  before=$(status_now)
  sleep "$1"
  [ -n "$before" ] && [ "$(status_now)" = "$before" ]
}
# display off|on|dimmed: tells the saver the display's power state as the system would.
display() { probe display "$1" >"$work/display.log" || fail "the saver did not take the display $1: $(cat "$work/display.log")"; }

about_title="Sparks GL particle screensaver"
has_dialog() { xdotool search --name "^$about_title\$" >/dev/null 2>&1; }
start_about() {
  start_saver /C
  wait_for 60 "the dialog" has_dialog || fail "no dialog titled \"$about_title\""
}
focused() { probe focus "$about_title" | sed -n 's/^focus|//p'; }
# expect_focus WHAT: the focused control becomes WHAT ("Edit|...", "Button|Help").
expect_focus() {
  local want=$1
  wait_for 10 "the focus on $want" eval '[ "$(focused | cut -c1-${#want})" = "$want" ]' || fail "focus on \"$(focused)\", not $want"
  echo "focus: $want"
}
ended_with_zero() {
  exit_status_after 10
  local status=$?
  [ $status -eq 0 ] || fail "exit status $status after $1"
  echo "$1 ended it with status 0"
}

# two_monitors PRIMARY_INDEX: Xvfb's one screen (1664x600) as two monitors
# (800 and 864 wide), which Wine reads through Xinerama.
two_monitors() {
  xrandr --setmonitor A 800/200x600/150+0+0 screen >/dev/null || fail "xrandr cannot set monitor A"
  xrandr --setmonitor B 864/216x600/150+800+0 none >/dev/null || fail "xrandr cannot set monitor B"
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v PrimaryMonitor /t REG_SZ /d "$1" /f >/dev/null 2>&1
  wine_setting 'HKCU\Software\Wine\X11 Driver' UseXRandR REG_SZ N
}

wineserver -k >/dev/null 2>&1   # a session of its own, on this display

# Cases that change the prefix (its settings, its system folder) change a copy.
case $case in
monitors-* | dpi-* | help-pages)
  wineserver -w
  cp -a "$WINEPREFIX" "$work/prefix" || fail "cannot copy the prefix"
  export WINEPREFIX="$work/prefix"
  ;;
esac

case $case in
saver-key)
  full_screen_saver
  sleep 2   # the particle count grows from its start
  shot_x11 "$work/screen.xwd" || fail "no screenshot"
  read -r lit colours < <(python3 "$here/screen-colours.py" "$work/screen.xwd" | sed 's/lit=\([0-9]*\) colours=\([0-9]*\)/\1 \2/')
  echo "screen: $lit lit pixels in $colours colours"
  [ "${lit:-0}" -ge 30 ] || fail "too few lit pixels for particles: ${lit:-none}"
  [ "${colours:-0}" -ge 4 ] || fail "particles of one or two colours only: ${colours:-none}"
  running || fail "ended before the key"
  xdotool key a
  ended_with_zero "a key"
  ;;
saver-mouse)
  full_screen_saver
  xdotool key shift
  sleep 1.5
  running || fail "Shift alone ended it"
  xdotool mousedown 1
  sleep 1.5
  running || fail "pressing a button ended it"
  echo "Shift and a press left it running"
  xdotool mouseup 1
  ended_with_zero "the release"
  ;;
display-off)
  full_screen_saver
  sleep 3
  on_cpu=$(cpu_percent_over 5) || fail "cannot read the saver's CPU time"
  echo "display on: ${on_cpu} % of a CPU, status $(status_now)"
  lit_count=$(count_now)
  display off
  # A frame a second, which says nothing of the machine: the controller is
  # fed none of them, so the status line (written every fifth frame it is
  # fed) holds still.
  sleep 2
  title_holds 5 || fail "the display is off and the status still moves: $(status_now)"
  echo "display off: status $(status_now)"
  off_cpu=$(cpu_percent_over 10) || fail "cannot read the saver's CPU time"
  echo "display off: ${off_cpu} % of a CPU"
  [ "$off_cpu" -le 15 ] || fail "${off_cpu} % of a CPU while the display is off"
  display dimmed
  wait_for 60 "the full pace" fps_at_least 15 || fail "dimmed, still showing, and the status reads $(status_now)"
  sleep 2
  echo "display dimmed: drawing again, status $(status_now) (lit before: $lit_count particles)"
  [ "$(count_now)" -ge $((lit_count * 8 / 10)) ] || fail "the count fell from $lit_count to $(count_now) across the display's sleep"
  display off
  sleep 2
  title_holds 5 || fail "off again and the status still moves: $(status_now)"
  running || fail "ended before the key"
  xdotool key a
  ended_with_zero "a key while the display was off"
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
  wait_for 60 "the dialog" xdotool search --name "^$title\$" >/dev/null 2>&1 || fail "no dialog titled \"$title\""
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
monitors-right | monitors-left)
  [ "$(xwininfo -root | awk '/Width/ {print $2}')" = 1664 ] || fail "run it on a 1664x600 screen (with-xvfb.sh -s)"
  if [ $case = monitors-right ]; then
    two_monitors 0
    want_monitors=$'monitor|0|0|800|600|primary\nmonitor|800|0|1664|600|secondary'
    want_window="status|0|0|1664|600"
    second_x=1200
  else
    two_monitors 1
    want_monitors=$'monitor|-800|0|0|600|secondary\nmonitor|0|0|864|600|primary'
    want_window="status|-800|0|864|600"
    second_x=400
  fi
  probe screen >"$work/screen.log"
  cat "$work/screen.log"
  [ "$(grep '^monitor' "$work/screen.log" | sort -t'|' -k2n)" = "$want_monitors" ] ||
    fail "Wine does not see the two monitors"
  full_screen_saver   # the X window covers the whole X screen, 1664x600
  probe status >"$work/status.log"
  grep -q "^$want_window|" "$work/status.log" || fail "the window is at $(cat "$work/status.log"), not ${want_window#status|}"
  echo "the window covers the desktop: ${want_window#status|}"
  # The emitter wanders: over time both monitors show particles. It can stay
  # on one of them for 15 s and more (a clean run saw 30 shots of one side).
  left=0 right=0
  for shot in $(seq 1 120); do
    shot_x11 "$work/screen.xwd" || fail "no screenshot"
    read -r l r < <(python3 "$here/screen-colours.py" --split 800 "$work/screen.xwd" | sed -n 's/left=\([0-9]*\) right=\([0-9]*\)/\1 \2/p')
    [ "${l:-0}" -ge 30 ] && left=$((left + 1))
    [ "${r:-0}" -ge 30 ] && right=$((right + 1))
    [ $left -gt 0 ] && [ $right -gt 0 ] && break
    sleep 0.5
  done
  echo "screenshots with particles: left monitor $left, right monitor $right (of $shot)"
  [ $left -gt 0 ] && [ $right -gt 0 ] || fail "particles never showed on both monitors"
  running || fail "ended before the click"
  xdotool mousemove $second_x 300 click 1
  ended_with_zero "a click on the second monitor (x $second_x)"
  ;;
about-keys)
  start_about
  expect_focus "Edit|"
  xdotool key Tab
  expect_focus "Button|Help"
  xdotool key Tab
  expect_focus "Button|Close"
  xdotool key shift+Tab
  expect_focus "Button|Help"
  xdotool key Tab
  expect_focus "Button|Close"
  xdotool key Tab
  expect_focus "Edit|"
  xdotool key shift+Tab
  expect_focus "Button|Close"
  xdotool key space
  ended_with_zero "Space on Close"
  # Enter on a focused button presses it.
  start_about
  expect_focus "Edit|"
  xdotool key shift+Tab
  expect_focus "Button|Close"
  xdotool key Return
  ended_with_zero "Enter on Close"
  # Escape and Alt+F4 close it.
  for keys in Escape alt+F4; do
    start_about
    expect_focus "Edit|"
    xdotool key $keys
    ended_with_zero "$keys"
  done
  ;;
about-sent)
  for how in "click Close" "command Close" close; do
    start_about
    # shellcheck disable=SC2086
    probe send "$about_title" $how >"$work/send.log" || fail "the dialog did not answer a sent $how"
    ended_with_zero "a sent ${how%% *}"
  done
  ;;
help-pages)
  # A stand-in for the browser: Wine hands a page to xdg-open on PATH.
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$work/opened.log" >"$work/bin/xdg-open"
  chmod +x "$work/bin/xdg-open"
  export PATH="$work/bin:$PATH"
  system32="$WINEPREFIX/drive_c/windows/system32"
  copied="$WINEPREFIX/drive_c/users/Public/copied"
  mkdir -p "$copied"
  cp "$scr" "$system32/Sparks.scr" && cp "$scr" "$copied/Sparks.scr" || fail "cannot copy Sparks.scr"
  # This prefix (Wine's HTML engine left out) has no program for .html: Help
  # must say so, not do nothing.
  scr="$copied/Sparks.scr"
  start_about
  probe send "$about_title" click Help >"$work/send.log" 2>&1 &   # answered once the message box closes
  wait_for 30 "a message box" xdotool search --name '^Sparks$' >/dev/null 2>&1 || fail "Help with no program for pages said nothing"
  echo "with no program for .html, Help says so in a message box"
  probe send Sparks close >/dev/null   # the message box
  wait_for 10 "the message box to go" eval '! xdotool search --name "^Sparks\$" >/dev/null 2>&1' || fail "the message box stays"
  probe send "$about_title" close >/dev/null
  ended_with_zero "WM_CLOSE"
  # As on every Windows, .html opens in the browser: Wine's, which hands it on to xdg-open.
  wine_setting 'HKCR\.html' '' REG_SZ htmlfile
  for where in "$system32" "$copied"; do
    scr="$where/Sparks.scr"
    rm -f "$work/opened.log"
    rm -rf "$WINEPREFIX"/drive_c/users/*/Temp/Sparks-*-pages   # each .scr writes out its own
    start_about
    for control in "click Help" "command Home page"; do
      before=$(cat "$work/opened.log" 2>/dev/null | wc -l)
      probe send "$about_title" "${control%% *}" "${control#* }" >"$work/send.log" ||
        fail "the dialog did not take $control"
      wait_for 30 "a page opened" eval '[ "$(cat "$work/opened.log" 2>/dev/null | wc -l)" -gt $before ]' ||
        fail "$control from $where opened nothing"
      page=$(tail -n 1 "$work/opened.log")
      file=$(python3 -c 'import sys, urllib.parse; u = sys.argv[1]; print(urllib.parse.unquote(u[7:] if u.startswith("file://") else u))' "$page")
      [ -f "$file" ] || fail "$control from $where opened $page, which does not exist"
      grep -qi '<html' "$file" || fail "$control opened $file, which is no page"
      grep -q 'Windows' "$file" && ! grep -q 'Mesa\|GLX\|X11' "$file" ||
        fail "$control opened $file, which is not the Windows build's page"
      echo "$control from ${where#"$WINEPREFIX"/} opened $file"
    done
    xdotool search --name '^Sparks$' >/dev/null 2>&1 && fail "a message box says a page cannot be opened"
    probe send "$about_title" close >/dev/null
    ended_with_zero "WM_CLOSE"
  done
  grep -q 'help.html$' "$work/opened.log" || fail "Help did not open help.html"
  ;;
dpi-144 | dpi-192)
  dpi=${case#dpi-}
  wine_setting 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$dpi"
  full_screen_saver
  xdotool key a
  ended_with_zero "a key at $dpi dpi"
  wine "$tools/PreviewHost.exe" "$(wine_path "$scr")" close >"$work/host.log" 2>&1
  status=$?
  cat "$work/host.log"
  [ $status -eq 0 ] || fail "the preview at $dpi dpi does not fill its 320x240 host (status $status)"
  start_about
  probe dialog "$about_title" >"$work/probe.log" || fail "the probe cannot read the dialog"
  cat "$work/probe.log"
  # The program declares itself aware of each monitor's DPI (its manifest),
  # so Windows does not stretch it; the dialog is laid out for this DPI and
  # every control lies inside its client area, below the text box where it
  # is not the text box.
  grep -q '^awareness|2$' "$work/probe.log" || fail "the dialog is not per-monitor DPI aware"
  python3 - "$work/probe.log" "$dpi" <<'PY' || fail "the dialog is clipped at $dpi dpi"
import re, sys
lines = open(sys.argv[1]).read().splitlines()
dpi = int(sys.argv[2])
m = re.match(r"dialog\|[^|]*\|client (\d+)x(\d+)\|at (-?\d+),(-?\d+)", lines[0])
w, h, x0, y0 = map(int, m.groups())
want_w, want_h = round(6375 * dpi / 1440), round(3435 * dpi / 1440)
ok = abs(w - want_w) <= 1 and abs(h - want_h) <= 1
print("client %dx%d, laid out for %dx%d" % (w, h, want_w, want_h))
controls = [l.split("|") for l in lines[1:] if l.startswith("control|")]
text_foot = None
for c in controls:
    left, top, right, bottom = (int(v) - o for v, o in zip(c[3:7], (x0, y0, x0, y0)))
    inside = 0 <= left < right <= w and 0 <= top < bottom <= h
    print("%s %r: %d,%d-%d,%d %s" % (c[1], c[8][:20], left, top, right, bottom, "inside" if inside else "CLIPPED"))
    ok = ok and inside
    if c[1] == "Edit":
        text_foot = bottom
for c in controls:
    if c[1] != "Edit" and text_foot is not None and int(c[4]) - y0 < text_foot:
        print("%r overlaps the text" % c[8])
        ok = False
sys.exit(0 if ok and len(controls) == 5 else 1)
PY
  probe send "$about_title" close >/dev/null
  ended_with_zero "WM_CLOSE at $dpi dpi"
  ;;
preview-load)
  # Busy: two spinning processes per core, for at most five minutes.
  spinners=()
  for _ in $(seq 1 $(( $(nproc) * 2 ))); do
    timeout 300 sh -c 'while :; do :; done' &
    spinners+=($!)
  done
  session_track "${spinners[@]}"
  failed=0
  for run in $(seq 1 20); do
    if wine "$tools/PreviewHost.exe" "$(wine_path "$scr")" close >"$work/host-$run.log" 2>&1; then
      echo "start $run: embedded and drew ($(grep -o 'status line: .*' "$work/host-$run.log" | tr -d '\r'))"
    else
      failed=$((failed + 1))
      echo "start $run: FAILED"
      tr -d '\r' <"$work/host-$run.log" | grep -v '^ok'
    fi
  done
  kill "${spinners[@]}" 2>/dev/null
  echo "load while running: $(cut -d' ' -f1-3 /proc/loadavg)"
  [ $failed -eq 0 ] || fail "$failed of 20 previews did not embed and draw"
  ;;
installer)
  setup=$(ls "$(dirname "$scr")"/Sparks-*-setup.exe 2>/dev/null | head -n 1)
  [ -n "$setup" ] || fail "no installer beside $scr: cmake --build build-win --target package"
  "$here/make-prefix.sh" "$work/prefix" >"$work/prefix.log" 2>&1 || fail "cannot make a fresh prefix"
  export WINEPREFIX="$work/prefix"
  # No menu entries on this machine's desktop for the shortcuts the installer makes.
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
  c="$WINEPREFIX/drive_c"
  installed="C:\\windows\\system32\\Sparks.scr"
  desktop='HKCU\Control Panel\Desktop'
  kept='HKCU\Software\Sparks team\Sparks'
  uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sparks'
  # What the prefix holds, apart from the temporary folders that come and go.
  snapshot() {
    wineserver -w
    (cd "$c" && find . -path ./windows/temp -prune -o -path './users/*/Temp' -prune -o -print | sort)
  }
  sparks_registry() { wineserver -w; grep -i -h -n 'sparks' "$WINEPREFIX"/*.reg; }
  # value KEY NAME: the value's data, "(none)" when there is no such value.
  value() {
    local data
    data=$(wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p")
    if [ -n "$data" ] || wine reg query "$1" /v "$2" >/dev/null 2>&1; then echo "$data"; else echo "(none)"; fi
  }
  # set_value KEY NAME DATA: "(none)" deletes the value.
  set_value() {
    if [ "$3" = "(none)" ]; then
      wine reg delete "$1" /v "$2" /f >/dev/null 2>&1
    else
      wine reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1 || fail "cannot set $1 $2"
    fi
  }
  # expect KEY NAME DATA WHEN
  expect() {
    local got
    got=$(value "$1" "$2")
    [ "$got" = "$3" ] || fail "$4: $2 is \"$got\", not \"$3\""
  }
  sizes() { probe icons "$(wine_path "$1")" | tr '\n' ' '; }
  want_icons="icon|16|16|32|bmp icon|20|20|32|bmp icon|24|24|32|bmp icon|32|32|32|bmp icon|40|40|32|bmp icon|48|48|32|bmp icon|64|64|32|bmp icon|256|256|32|png "

  # The setup program tells what it installs and carries the saver's icon.
  version=$(probe version "$(wine_path "$setup")")
  [ "$version" = "version|Sparks screen saver|0.1.148|Sparks team" ] || fail "the setup program's version information: $version"
  [ "$(sizes "$setup")" = "$want_icons" ] || fail "the setup program's icon: $(sizes "$setup")"
  echo "setup program: $version, icon of 8 sizes"

  # name | saver chosen before | saver on before | what the user does between | saver after uninstall | saver on after
  # "-" before: as the fresh prefix has it; "=" after: as it was before.
  cases=(
    "nothing chosen in a fresh prefix|(none)|-|-|=|="
    "another saver chosen, saver off|C:\\windows\\system32\\Other.scr|0|-|=|="
    "another saver chosen, saver on|C:\\windows\\system32\\Other.scr|1|-|=|="
    "the user picks another saver after|C:\\windows\\system32\\Other.scr|0|C:\\windows\\system32\\Mine.scr|C:\\windows\\system32\\Mine.scr|1"
  )
  first=1
  for row in "${cases[@]}"; do
    IFS='|' read -r name saver active between saver_after active_after <<<"$row"
    [ "$saver" = - ] || set_value "$desktop" SCRNSAVE.EXE "$saver"
    [ "$active" = - ] || set_value "$desktop" ScreenSaveActive "$active"
    saver=$(value "$desktop" SCRNSAVE.EXE)
    active=$(value "$desktop" ScreenSaveActive)
    [ "$saver_after" = "=" ] && saver_after=$saver
    [ "$active_after" = "=" ] && active_after=$active
    [ $first = 1 ] && snapshot >"$work/before.txt"
    [ -z "$(sparks_registry)" ] || fail "$name: before installing, the registry names Sparks: $(sparks_registry)"

    wine "$setup" /S >"$work/setup.log" 2>&1
    status=$?
    wineserver -w
    [ $status -eq 0 ] || fail "$name: the silent installer ended with status $status"
    [ -f "$c/windows/system32/Sparks.scr" ] || fail "$name: no Sparks.scr in system32"
    [ -f "$c/windows/syswow64/Sparks.scr" ] && fail "$name: Sparks.scr went to the 32-bit system folder"
    expect "$desktop" SCRNSAVE.EXE "$installed" "$name, installed"
    expect "$desktop" ScreenSaveActive 1 "$name, installed"
    expect "$kept" PreviousSaver "$saver" "$name, installed: the choice kept"
    expect "$kept" PreviousActive "$active" "$name, installed: the choice kept"
    # Add/Remove Programs: an icon that exists, the size of what was installed.
    icon=$(value "$uninstall_key" DisplayIcon)
    [ -f "$(winepath -u "$icon" 2>/dev/null)" ] || fail "$name: DisplayIcon names $icon, which does not exist"
    bytes=$(cat "$c/windows/system32/Sparks.scr" "$c/Program Files/Sparks/Install.txt" "$c/Program Files/Sparks/Uninstall.exe" | wc -c)
    estimated=$(( $(value "$uninstall_key" EstimatedSize) ))
    [ "$estimated" -eq $(( (bytes + 1023) / 1024 )) ] || fail "$name: EstimatedSize is $estimated KiB for $bytes bytes"
    [ "$(sizes "$c/windows/system32/Sparks.scr")" = "$want_icons" ] || fail "$name: the installed saver's icon: $(sizes "$c/windows/system32/Sparks.scr")"
    echo "$name: installed; Sparks chosen, saver on, kept \"$saver\" and \"$active\"; DisplayIcon $icon, EstimatedSize $estimated KiB"

    if [ $first = 1 ]; then
      size=$(stat -c %s "$c/windows/system32/Sparks.scr")
      x86_64-w64-mingw32-objdump -h "$c/windows/system32/Sparks.scr" | grep -q '\.debug_' && fail "the installed Sparks.scr is not stripped"
      scr="$c/windows/system32/Sparks.scr"
      full_screen_saver
      xdotool key a
      ended_with_zero "a key on the installed Sparks.scr /S ($size bytes)"
    fi
    [ "$between" = - ] || { set_value "$desktop" SCRNSAVE.EXE "$between"; echo "$name: the user chose $between"; }

    uninstaller="$c/Program Files/Sparks/Uninstall.exe"
    [ -f "$uninstaller" ] || fail "$name: no uninstaller at ${uninstaller#"$c"/}"
    wine "$uninstaller" /S >"$work/uninstall.log" 2>&1 || fail "$name: the silent uninstaller failed"
    wineserver -w   # it runs on from a copy of itself
    [ -f "$c/windows/system32/Sparks.scr" ] && fail "$name: Sparks.scr is left in system32"
    expect "$desktop" SCRNSAVE.EXE "$saver_after" "$name, uninstalled"
    expect "$desktop" ScreenSaveActive "$active_after" "$name, uninstalled"
    [ -z "$(sparks_registry)" ] || fail "$name: the registry still names Sparks: $(sparks_registry)"
    if [ $first = 1 ]; then
      snapshot >"$work/after.txt"
      left=$(comm -13 "$work/before.txt" "$work/after.txt")
      [ -z "$left" ] || fail "the uninstaller left behind: $left"
      first=0
    fi
    echo "$name: uninstalled; the choice is \"$saver_after\", saver on \"$active_after\"; no file, key or value of Sparks left"
  done
  ;;
*)
  echo "e2e.sh: no case '$case'" >&2
  exit 2
  ;;
esac

no_crash
echo "PASS ($case)"

#!/usr/bin/env bash
# The saver on the two desktops most Linux users run, headless: gnome-shell
# (two virtual monitors of different heights, meeting where the emitter
# starts; keys, the pointer and touches through one persistent RemoteDesktop
# session) and KWin (`--virtual`, two outputs; keys, the pointer and touches
# through its fake-input protocol). One run starts the desktop afresh, runs
# one case group and ends all it started:
#   coverage  a full-screen window on each output, lit pixels over each and
#             none of the desktop's background (KWin without Plasma's shell
#             draws none: lit pixels alone); ARGB8888 buffers on GNOME,
#             XRGB8888 on KWin
#   input     a key, a click, a touch: each ends a fresh saver with 0; KWin:
#             a touch held down does not end it, lifted it does, as a touch
#             (wl_touch events, not a pointer button made of it)
#   focus     GNOME: Alt+Tab to another window, Super and a letter typed
#             into the overview's search; KWin: a window mapped over the
#             saver once it has the keyboard and runs on (wl_keyboard.leave);
#             each takes the keyboard and ends the saver with 0 (KWin run
#             without its global shortcuts has no Alt+Tab: Tab reaches the saver)
#   quiet     20 s with no input on two outputs: still drawing
#   scale     an output at scale 2 gets a buffer of its device pixels
#   fractional  KWin at scale 1.5, the fractional scale it prefers: a buffer of
#             the output's 1200x900 device pixels shown through an 800x600 viewport
#   idle      `sparks --idle 2` starts the saver on idle, input ends it, and
#             the next idle period starts it again
# Usage: desktop-test.sh SPARKS FAKE_INPUT gnome|kwin GROUP
#        desktop-test.sh --list      prints "desktop.group" for each
set -uo pipefail

gnome_groups=(coverage input focus quiet scale idle)
kwin_groups=(coverage input focus quiet scale fractional idle)
if [ "${1:-}" = --list ]; then
  for g in "${gnome_groups[@]}"; do echo "gnome.$g"; done
  for g in "${kwin_groups[@]}"; do echo "kwin.$g"; done
  exit 0
fi
[ $# -eq 4 ] || { echo "usage: $0 SPARKS FAKE_INPUT gnome|kwin GROUP" >&2; exit 2; }
sparks_built=$(realpath "$1")
fake_input_built=$(realpath "$2")
desktop=$3
group=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=sessions.sh
. "$here/sessions.sh"

case $desktop in
  gnome) require_tools gnome-shell gdbus dbus-daemon weston-simple-shm setpriv python3 ;;
  kwin) require_tools kwin_wayland gdbus dbus-daemon weston-simple-shm setpriv python3 ;;
  *) die "no desktop '$desktop' here" ;;
esac
session_user_unprivileged
session_make_work desktop
# The user may not reach the build tree: it runs copies, with the modules the front loads.
session_copy_programs "$sparks_built" "$(dirname "$sparks_built")"/sparks-{main,idle}.so "$fake_input_built" \
  "$here/desktop_shot.py" "$here/monitor_scale.py" "$here/../idle/remote_keys.py"
sparks="$work/bin/sparks"

# --- Input: one persistent helper per desktop, reading commands on fd 7 and
# answering on fd 8.
start_input() {
  mkfifo "$work/input.in" "$work/input.out" && chown "$user" "$work/input.in" "$work/input.out" || return 1
  case $desktop in
    gnome) exec_env python3 "$work/bin/remote_keys.py" "${monitor_option[@]}" <"$work/input.in" >"$work/input.out" \
      2>"$work/input.err" & ;;
    kwin) exec_env "$work/bin/$(basename "$fake_input_built")" <"$work/input.in" >"$work/input.out" 2>"$work/input.err" & ;;
  esac
  session_track "$!"
  exec 7>"$work/input.in" 8<"$work/input.out"
  local answer
  read -r -t 20 answer <&8 && [ "$answer" = ready ] || { cat "$work/input.err" >&2; return 1; }
}
send() {
  local answer
  echo "$*" >&7 && read -r -t 20 answer <&8 && [ "${answer%% *}" = ok ] ||
    { echo "input '$*' not taken: $answer $(cat "$work/input.err")" >&2; return 1; }
}

# What each action is on each desktop: keysyms for GNOME's RemoteDesktop,
# evdev codes for KWin's fake input. The pointer and touches go to the middle
# of the first output, where the saver's window is.
do_action() {
  case $desktop.$1 in
    gnome.key) send 0x61 ;;
    gnome.point) send at 400 300 ;;
    gnome.click) send at 400 300 && send button 272 ;;
    gnome.alt-tab) send 0xffe9+0xff09 ;;
    # The overview takes the keyboard from the saver at the first key typed into its search.
    gnome.super) send 0xffeb && wait_for 10 "the overview" overview_is true && send 0x61 ;;
    gnome.shift) send 0xffe1 ;;
    gnome.touch) send tap 400 300 ;;
    kwin.key) send key 30 ;;
    kwin.point) send at 400 300 ;;
    kwin.click) send at 400 300 && send click 272 ;;
    kwin.touch) send tap 400 300 ;;
    kwin.touch-down) send down 400 300 ;;
    kwin.touch-up) send up ;;
    kwin.shift) send key 42 ;;
    *) echo "no action '$1' on $desktop" >&2; return 2 ;;
  esac
}

# --- The saver, with its status lines (and the protocol, when asked) in saver.err.
statuses() { grep -c '^sparks: status ' "$work/saver.err" 2>/dev/null || true; }
saver_gone() { ! kill -0 "$saver_pid" 2>/dev/null; }
statuses_reach() { [ "$(statuses)" -ge "$1" ] || saver_gone; }
start_saver() {
  : >"$work/saver.err"
  exec_env "$@" "$sparks" /S --status 2>"$work/saver.err" &
  saver_pid=$!
  session_track "$saver_pid"
  wait_for 60 "the saver's first status lines" statuses_reach 2
  saver_gone && { cat "$work/saver.err" >&2; return 1; }
  return 0
}
more_frames() {
  local target=$(($(statuses) + $1))
  wait_for 60 "$1 more status lines" statuses_reach "$target"
}
saver_ended() {
  wait_for 30 "the saver to end" saver_gone || return 1
  local status=0
  wait "$saver_pid" || status=$?
  [ "$status" -eq "$1" ] || { echo "ended with $status, not $1" >&2; grep -v '^sparks: status\|^\[' "$work/saver.err" >&2; return 1; }
}
stop_saver() {
  kill -TERM "$saver_pid" 2>/dev/null
  wait_for 10 "the saver to end on SIGTERM" saver_gone || kill -KILL "$saver_pid" 2>/dev/null
  wait "$saver_pid" 2>/dev/null
}

# The layout of each desktop's outputs: "x y width height" a line.
case $desktop in
  gnome)
    kind=gnome-shell
    sizes="800x600 800x480"
    layout=$'0 0 800 600\n800 0 800 480'
    ;;
  kwin)
    kind=kwin
    sizes="800x600 800x600"
    layout=$'0 0 800 600\n800 0 800 600'
    ;;
esac
shot() { run_env python3 "$work/bin/desktop_shot.py" "$desktop" "$@" "$desktop_background"; }
keyboard_entered() { grep -q 'wl_keyboard@[0-9]*\.enter(' "$work/saver.err"; }
shown_lines() { grep -c 'xdg_toplevel@[0-9]*\.configure(' "$work/saver.err"; }

# --- coverage
coverage_case() {
  start_saver WAYLAND_DEBUG=client || { fail "coverage: the saver did not start"; return; }
  local x y w h
  while read -r x y w h; do
    grep -q "xdg_toplevel@[0-9]*\.configure($w, $h" "$work/saver.err" ||
      fail "coverage: no full-screen window of ${w}x$h"
  done <<<"$layout"
  local format
  format=$(grep -m1 -o '^sparks: wayland: .*' "$work/saver.err")
  echo "coverage: $format"
  # Buffers with alpha on GNOME only: mutter keeps a copy of every XRGB8888
  # buffer it is given; elsewhere none, which costs a pass over every pixel.
  if [ "$desktop" = gnome ]; then
    grep -q 'buffers ARGB8888, depth 24$' <<<"$format" || fail "coverage: not ARGB8888 on GNOME: $format"
  else
    grep -q 'buffers XRGB8888, depth 24$' <<<"$format" || fail "coverage: not XRGB8888 on $desktop: $format"
  fi
  # The emitter wanders: a few rounds of shots until each output shows lit pixels.
  local output=0 counts lit end tries
  while read -r x y w h; do
    output=$((output + 1))
    lit=0 tries=0 end=$((SECONDS + 60))
    while [ $lit -eq 0 ] && [ $SECONDS -lt $end ]; do
      tries=$((tries + 1))
      counts=$(shot "$x" "$y" "$w" "$h") || { fail "coverage: no screenshot of output $output"; lit=-1; break; }
      local bg=${counts#background=}
      bg=${bg%% *}
      # A particle may now and then take the desktop's colour; the desktop
      # itself, where it shows, is a strip an output wide at least.
      [ "$bg" -lt "$w" ] || { fail "coverage: output $output shows the desktop: $counts"; lit=-1; break; }
      case $counts in *" lit=0 "*) more_frames 2 ;; *) lit=1 ;; esac
    done
    case $lit in
      1) echo "coverage: output $output ($w x $h at $x,$y): $counts after $tries shots" ;;
      0) fail "coverage: nothing lit on output $output in $tries shots ($counts)" ;;
    esac
  done <<<"$layout"
  kill -TERM "$saver_pid"
  saver_ended 0 || fail "coverage: SIGTERM"
}

# --- input, focus: actions that end a fresh saver with 0; with "beside",
# another client's window is mapped first (Alt+Tab needs one to switch to).
ends_case() {
  local action=$1 other=
  if [ "${2:-}" = beside ]; then
    exec_env weston-simple-shm >/dev/null 2>&1 &
    other=$!
    session_track "$other"
    # It says nothing once its window is shown; a second is plenty.
    sleep 1
  fi
  start_saver || { fail "$action: the saver did not start"; return; }
  more_frames 3
  local started=$(statuses)
  do_action "$action" || { fail "$action: not sent"; stop_saver; return; }
  if saver_ended 0; then
    echo "ok: $action ended it with 0 ($(($(statuses) - started)) status lines after it)"
  else
    fail "$action did not end the saver with 0"
    stop_saver
  fi
  [ -n "$other" ] && kill -TERM "$other" 2>/dev/null
}

# KWin: a touch held down is no end yet; lifted, it ends the saver with 0, as
# a touch (wl_touch) and not as the pointer button KWin could make of it.
held_touch_case() {
  local failed=$failures
  start_saver WAYLAND_DEBUG=client || { fail "held touch: the saver did not start"; return; }
  do_action touch-down || { fail "held touch: no touch down"; stop_saver; return; }
  more_frames 5
  if saver_gone; then
    fail "held touch: a touch held down ended it"
    wait "$saver_pid"
    do_action touch-up
    return
  fi
  do_action touch-up || { fail "held touch: no touch up"; stop_saver; return; }
  saver_ended 0 || { fail "held touch: a touch lifted did not end it with 0"; stop_saver; }
  grep -q 'wl_touch@[0-9]*\.up(' "$work/saver.err" || fail "held touch: no wl_touch.up came"
  grep -q 'wl_pointer@[0-9]*\.button(' "$work/saver.err" && fail "held touch: KWin made a pointer button of it"
  [ "$failed" -eq "$failures" ] && echo "ok: a touch held down runs on; lifted, it ends it with 0 (wl_touch)"
}

# KWin: another client's window, mapped over the saver once it has the
# keyboard and runs on with nothing done, takes the keyboard from it.
window_case() {
  local failed=$failures
  start_saver WAYLAND_DEBUG=client || { fail "window: the saver did not start"; return; }
  wait_for 30 "the keyboard's focus on the saver" keyboard_entered || { fail "window: no keyboard focus"; stop_saver; return; }
  more_frames 5
  saver_gone && { fail "window: it ended with nothing done"; wait "$saver_pid"; return; }
  exec_env weston-simple-shm >/dev/null 2>&1 &
  local other=$!
  session_track "$other"
  saver_ended 0 || { fail "a window mapped over the saver did not end it with 0"; stop_saver; }
  # Left for the other window, not moved between the saver's own surfaces (as
  # on its start on two outputs): its last keyboard event is a leave.
  local last
  last=$(grep -o 'wl_keyboard@[0-9]*\.\(enter\|leave\)(' "$work/saver.err" | tail -n1)
  case $last in
    *.leave\() ;;
    *) fail "window: the keyboard did not leave the saver (its last keyboard event: ${last:-none})" ;;
  esac
  kill -TERM "$other" 2>/dev/null
  [ "$failed" -eq "$failures" ] && echo "ok: a window mapped over it took the keyboard, status 0"
}

# --- quiet: 20 s of nothing, two outputs; the status lines keep coming.
quiet_case() {
  start_saver || { fail "quiet: the saver did not start"; return; }
  local before=$(statuses)
  sleep 20
  saver_gone && { fail "quiet: the saver ended with no input: $(grep -v '^sparks: status' "$work/saver.err")"; return; }
  local lines=$(($(statuses) - before))
  [ $lines -ge 20 ] || fail "quiet: only $lines status lines in 20 s"
  echo "quiet: running after 20 s, $lines status lines"
  kill -TERM "$saver_pid"
  saver_ended 0 || fail "quiet: SIGTERM"
}

# --- scale: the buffers Mesa's software path hands the compositor
# (wl_shm_pool.create_buffer, seen in the protocol) match the output's mode.
scale_case() {
  start_saver WAYLAND_DEBUG=client || { fail "scale: the saver did not start"; return; }
  more_frames 5
  local mode buffer
  mode=$(grep -m1 -o 'wl_output@[0-9]*\.mode([0-9]*, [0-9]*, [0-9]*' "$work/saver.err" | sed 's/.*(\([0-9]*\), \([0-9]*\), \([0-9]*\)/\2x\3/')
  buffer=$(grep -o 'wl_shm_pool@[0-9]*\.create_buffer(new id wl_buffer@[0-9]*, [0-9]*, [0-9]*, [0-9]*' "$work/saver.err" |
    tail -n1 | sed 's/.*, \([0-9]*\), \([0-9]*\)$/\1x\2/')
  local scale
  scale=$(grep -m1 -o 'wl_output@[0-9]*\.scale([0-9]*)' "$work/saver.err")
  echo "scale: output $mode ($scale), buffers $buffer; $(grep -m1 -o 'wl_surface@[0-9]*\.set_buffer_scale([0-9]*)' "$work/saver.err")"
  [ -n "$mode" ] && [ "$buffer" = "$mode" ] || fail "scale: buffers of $buffer on an output of $mode device pixels"
  kill -TERM "$saver_pid"
  saver_ended 0 || fail "scale: SIGTERM"
}

# --- fractional: KWin at scale 1.5 (--width and --height logical: a mode of
# 1200x900); the saver hands it a buffer of the device pixels, shown at the
# logical size through a viewport.
fractional_case() {
  local failed=$failures line
  start_saver WAYLAND_DEBUG=client || { fail "fractional: the saver did not start"; return; }
  more_frames 5
  kill -TERM "$saver_pid"
  saver_ended 0 || fail "fractional: SIGTERM"
  grep -q 'wp_fractional_scale_v1@[0-9]*\.preferred_scale(180)' "$work/saver.err" ||
    fail "fractional: no preferred scale of 1.5 told"
  grep -q 'wl_output@[0-9]*\.mode([0-9]*, 1200, 900,' "$work/saver.err" ||
    fail "fractional: the output is not 1200x900: $(grep -o 'wl_output@[0-9]*\.mode([^)]*)' "$work/saver.err")"
  line=$(python3 "$here/../wayland/protocol_log.py" buffers "$work/saver.err" | tail -n1)
  case $line in
    *"configured 800x600 scale - viewport 800x600 buffer 1200x900 format XRGB8888") ;;
    *) fail "fractional: at 1.5: $line" ;;
  esac
  [ "$failed" -eq "$failures" ] && echo "ok: fractional: at 1.5, $line"
}

# --- idle: the watcher's reports in watcher.err.
reports() { grep '^sparks: idle: ' "$work/watcher.err" | grep -v '^sparks: idle: watching'; }
count() { reports | grep -c "^sparks: idle: $1" || true; }
at_least() { [ "$(count "$1")" -ge "$2" ]; }
idle_case() {
  local source
  case $desktop in
    gnome) source="GNOME's org.gnome.Mutter.IdleMonitor" ;;
    kwin) source="Wayland's ext-idle-notify-v1" ;;
  esac
  exec_env "$sparks" --idle 2 --status 2>"$work/watcher.err" &
  local watcher=$!
  session_track "$watcher"
  wait_for 30 "the watcher" grep -q '^sparks: idle: watching' "$work/watcher.err" || { fail "idle: no watcher"; return; }
  grep -q "watching $source for 2 s" "$work/watcher.err" || fail "idle: not $source: $(grep -m1 watching "$work/watcher.err")"
  local cycle
  for cycle in 1 2; do
    wait_for 30 "start $cycle of the saver" at_least "saver started" $cycle || { fail "idle: no start $cycle"; break; }
    sleep 2
    do_action key || { fail "idle: key $cycle not sent"; break; }
    wait_for 30 "end $cycle of the saver" at_least "saver ended" $cycle || { fail "idle: the key did not end saver $cycle"; break; }
    [ "$(reports | grep '^sparks: idle: saver ended' | sed -n "${cycle}p")" = "sparks: idle: saver ended, status 0" ] ||
      fail "idle: saver $cycle: $(reports | grep 'saver ended' | sed -n "${cycle}p")"
  done
  wait_for 30 "the third start" at_least "saver started" 3 || fail "idle: no third start"
  kill -TERM "$watcher"
  wait "$watcher" || fail "idle: SIGTERM ended the watcher with $?"
  echo "idle: $(count "saver started") starts, $(count "saver ended") ends"
}

scale=1
# One output at scale 2: KWin's of 800x600 logical pixels; GNOME's 1600x1200
# device pixels (it offers scale 2 from 1600x960 up). KWin's at 1.5 alike.
case $desktop.$group in
  gnome.scale) scale=2 sizes=1600x1200 ;;
  kwin.scale) scale=2 sizes=800x600 ;;
  kwin.fractional) scale=1.5 sizes=800x600 ;;
esac
start_desktop "$kind" "$sizes" "$scale" || die "$kind did not start: $(tail -5 "$work/compositor.log")"
# GNOME's remote-desktop touches and pointer moves to a place are placed
# through a screen cast of the monitor, which needs a PipeWire daemon of the
# session's. (A pointer moved from where it starts may meet the top-left
# corner, where the shell opens its overview.)
monitor_option=()
if [ "$desktop.$group" = gnome.input ]; then
  require_tools pipewire
  exec_env pipewire >"$work/pipewire.log" 2>&1 &
  session_track "$!"
  wait_for 20 "PipeWire's socket" test -S "$runtime/pipewire-0" || die "PipeWire did not start"
  monitor_option=(--monitor Meta-0)
fi
start_input || die "no input helper on $desktop"
# A headless seat has no keyboard until the first key (Shift, which no saver
# ends on), no pointer until the first move and no touchscreen until the first
# touch. Made before any saver runs, as a user's seat has them: a pointer
# that appears with the click's own move may be bound by a busy saver only
# after the button has come and gone.
do_action shift || die "the first key was not taken"
if [ "$group" = input ]; then
  do_action point || die "the first pointer move was not taken"
fi
if [ "$desktop.$group" = gnome.input ]; then
  do_action touch || die "the first touch was not taken"
fi

case $desktop.$group in
  *.coverage) coverage_case ;;
  *.input)
    for a in key click touch; do ends_case $a; done
    if [ "$desktop" = kwin ]; then held_touch_case; fi
    ;;
  gnome.focus)
    ends_case alt-tab beside
    ends_case super
    ;;
  kwin.focus) window_case ;;
  *.quiet) quiet_case ;;
  kwin.scale) scale_case ;;
  kwin.fractional) fractional_case ;;
  gnome.scale)
    # The monitor's scale set as GNOME's display settings set it.
    run_env python3 "$work/bin/monitor_scale.py" 2 || die "GNOME offers no scale 2 here"
    scale_case
    ;;
  *.idle) idle_case ;;
  *) die "no case group '$group' for $desktop" ;;
esac

if [ $failures -ne 0 ]; then
  echo "desktop.$desktop.$group: $failures check(s) failed" >&2
  exit 1
fi
echo "desktop.$desktop.$group: all checks passed"

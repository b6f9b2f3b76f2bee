#!/usr/bin/env bash
# The saver on Wayland compositors, run as an unprivileged user since sway
# refuses root. Each compositor has a table of case groups; one run starts
# the compositor afresh and runs one group, so that a failure names itself:
#   sway (full-screen toplevels, a virtual pointer and keyboards of its own):
#     input     which keys, buttons and moves end it and which do not; signals
#     coverage  two outputs of different sizes covered, lit pixels on each
#     cursor    the pointer hidden on both outputs
#     replug    the keyboard unplugged and plugged back
#     focus     the keyboard taken by another client's window, or workspaces
#               switched away from it, end it with 0; moved between its own
#               surfaces (two outputs), or before a keyboard has reached it,
#               it does not
#     scale     an output at scale 2 beside one at 1, then at 1.5: buffers in
#               device pixels (from the protocol log), both outputs covered
#     hotplug   an output plugged in while it runs
#     pacing    hidden on empty workspaces: no frame callbacks, next to no
#               CPU, signals still end it; shown again, it draws at full pace
#               at once and a key ends it
#     killed    the compositor killed under it
#     unplug    (a sway nested in another, its outputs windows of the outer
#               one, so they can really go) the first output unplugged; a
#               seeded burst of plugs and unplugs (SPARKS_SEED repeats one);
#               each time every output covered by one surface of the saver's,
#               and a key or a click on one of them ends it
#     nogl      no GL driver, or too little address space for one: a
#               message and status 1, no surface left unseen
#     fullpipe  /S --status with stderr into a full pipe nobody reads: it
#               covers both outputs all the same, and a key ends it with 0
#   none (no compositor, a stand-in for one):
#     silent    a compositor that accepts and never answers: the saver gives
#               up with a message naming it, or goes on on an X server beside
#               it; a stop signal during the wait
#   weston (headless, pixman; no virtual input):
#     coverage  the output covered and lit, in a screenshot; 8-bit buffers
#               without alpha, depth 24; the title no more often than frames,
#               once a second; each frame weston offers taken within a refresh
#     signals   SIGTERM and SIGHUP end it with 0; the layer shell asked for
#               and missing is told
#     killed    the compositor killed under it
# KWin's cases (touches, a window mapped over it, a fractional scale) are
# the desktop tests' (tests/desktop/desktop-test.sh).
# Usage: wayland-test.sh SPARKS VIRTUAL_POINTER COMPOSITOR GROUP
#        wayland-test.sh --list      prints "compositor.group" for each
# Every wait is on something the saver or the compositor shows, with a
# generous bound; a step that fails says so, and the script ends non-zero.
set -uo pipefail

sway_groups=(input coverage cursor replug focus scale hotplug pacing killed unplug nogl fullpipe)
weston_groups=(coverage signals killed)
none_groups=(silent)
if [ "${1:-}" = --list ]; then
  for g in "${sway_groups[@]}"; do echo "sway.$g"; done
  for g in "${weston_groups[@]}"; do echo "weston.$g"; done
  for g in "${none_groups[@]}"; do echo "none.$g"; done
  exit 0
fi
[ $# -eq 4 ] || { echo "usage: $0 SPARKS VIRTUAL_POINTER COMPOSITOR GROUP" >&2; exit 2; }
sparks=$(realpath "$1")
pointer_client=$(realpath "$2")
compositor=$3
group=$4
case $compositor in
  sway) groups=("${sway_groups[@]}") ;;
  weston) groups=("${weston_groups[@]}") ;;
  none) groups=("${none_groups[@]}") ;;
  *) echo "no compositor '$compositor' here" >&2; exit 2 ;;
esac
case " ${groups[*]} " in
  *" $group "*) ;;
  *) echo "no case group '$group' for $compositor" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/session.sh
. "$here/../lib/session.sh"
shot_py="$here/shot.py"
tree_py="$here/sway_tree.py"
log_py="$here/protocol_log.py"
background=204080
bar=ff00ff

require_tools sway swaymsg grim wtype weston weston-screenshooter setpriv python3 Xvfb xdotool
session_user_unprivileged
session_make_work wayland
# The program file is a front that loads the program proper from beside itself.
session_copy_programs "$sparks" "$(dirname "$sparks")/sparks-main.so" "$pointer_client" "$here/silent_server.py"
sparks="$work/bin/$(basename "$sparks")"
pointer_client="$work/bin/$(basename "$pointer_client")"

# --- sway with two outputs of different sizes, a bar and a known background.
# They meet at the middle of the desktop, where the emitter starts, so that
# particles reach both soon whichever way it wanders.
cat >"$work/sway.conf" <<CONF
output * bg #$background solid_color
output HEADLESS-1 resolution 800x600 position 0 0 bg #$background solid_color
output HEADLESS-2 resolution 800x480 position 800 0 bg #$background solid_color
bar {
  position top
  colors { background #$bar }
}
CONF

# The nested sway's outputs (WL-n) come and go; each gets the background and a bar.
cat >"$work/nested.conf" <<CONF
output * bg #$background solid_color
bar {
  position top
  colors { background #$bar }
}
CONF

# The scale group's outputs: the first at scale 2 (400x300 logical), the
# second beside it at 1.
cat >"$work/scaled.conf" <<CONF
output * bg #$background solid_color
output HEADLESS-1 resolution 800x600 position 0 0 scale 2 bg #$background solid_color
output HEADLESS-2 resolution 800x480 position 400 0 bg #$background solid_color
CONF

# start_headless_sway [CONFIG]
start_headless_sway() {
  start_sway "$work/sway.log" "${1:-$work/sway.conf}" 2 WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2
}

# The pointer the seat needs before the saver starts; commands go to its stdin.
start_pointer() {
  rm -f "$work/pointer.in" "$work/pointer.out"
  mkfifo "$work/pointer.in" && chown "$user" "$work/pointer.in"
  exec_env "$pointer_client" <"$work/pointer.in" >"$work/pointer.out" 2>&1 &
  pointer_pid=$!
  session_track "$pointer_pid"
  exec {pointer_fd}>"$work/pointer.in"
  wait_for 30 "the virtual pointer" grep -q ready "$work/pointer.out"
}

answered_after() { [ "$(grep -c ok "$work/pointer.out")" -gt "$1" ]; }

# pointer COMMAND: sends it and waits for the compositor to have it.
pointer() {
  local before
  before=$(grep -c ok "$work/pointer.out")
  echo "$*" >&"$pointer_fd"
  wait_for 30 "the pointer's '$*'" answered_after "$before"
}

# desktop_hidden COUNTS: whether a shot's "background=N bar=N ..." shows none
# of the desktop. A particle can now and then take the desktop's exact colour
# (a random colour times its fading shade), over a point several pixels wide:
# clean runs saw 1 and 17 such pixels. The desktop itself, where it shows, is
# a strip as long as an output's side at least (480 pixels here).
desktop_hidden() {
  local bg bar
  bg=$(sed -n 's/^background=\([0-9]*\) .*/\1/p' <<<"$1")
  bar=$(sed -n 's/.* bar=\([0-9]*\) .*/\1/p' <<<"$1")
  [ -n "$bg" ] && [ -n "$bar" ] && [ "$bg" -lt 200 ] && [ "$bar" -lt 200 ]
}

statuses() { grep -c '^sparks: status ' "$work/saver.err" 2>/dev/null || true; }
saver_gone() { ! kill -0 "$saver_pid" 2>/dev/null; }
statuses_reach() { [ "$(statuses)" -ge "$1" ] || saver_gone; }

# start_saver [VARIABLE=value...]: a saver with that in its environment.
start_saver() {
  : >"$work/saver.err"
  exec_env "$@" "$sparks" /S --status 2>"$work/saver.err" &
  saver_pid=$!
  session_track "$saver_pid"
  # Its frame loop runs once the surfaces are configured and the status line shows.
  wait_for 60 "the saver's first status lines" statuses_reach 2
  kill -0 "$saver_pid" 2>/dev/null || { cat "$work/saver.err" >&2; return 1; }
}

# more_frames N: waits until the saver has shown N more status lines (it has
# handled what came before them), or has ended.
more_frames() {
  local target=$(($(statuses) + $1))
  wait_for 60 "$1 more status lines" statuses_reach "$target"
}

# saver_ended STATUS: waits for the saver's end and checks its status.
saver_ended() {
  wait_for 30 "the saver to end" saver_gone
  local status=0
  wait "$saver_pid" || status=$?
  [ "$status" -eq "$1" ] || { echo "ended with $status, not $1" >&2; cat "$work/saver.err" >&2; return 1; }
}

# The saver, where a case gives up half-way, so that the next starts alone.
stop_saver() {
  kill -TERM "$saver_pid" 2>/dev/null
  wait_for 10 "the saver to end on SIGTERM" saver_gone || kill -KILL "$saver_pid" 2>/dev/null
  wait "$saver_pid" 2>/dev/null
}

keyboards() { run_env swaymsg -t get_inputs -r | grep -c '"type": "keyboard"' || true; }
no_keyboard() { [ "$(keyboards)" -eq 0 ]; }

# --- The input table: what is done to a running saver, and what follows.
do_action() {
  case "$1" in
    key:*) run_env wtype -s 300 "${1#key:}" ;;
    shift) run_env wtype -s 300 -M shift -s 100 -m shift ;;
    press) pointer "at 400 300 1600 600" && run_env swaymsg -q seat - cursor press button1 ;;
    click) pointer "at 400 300 1600 600" && run_env swaymsg -q seat - cursor press button1 &&
             run_env swaymsg -q seat - cursor release button1 ;;
    moves:*) pointer "move ${1#moves:}" ;;
    term) kill -TERM "$saver_pid" ;;
    hup) kill -HUP "$saver_pid" ;;
  esac
}

input_cases=(
  # name              action      outcome: an exit status, or "runs"
  "typed-a            key:a       0"
  "cyrillic-letter    key:д       0"
  "shift-alone        shift       runs"
  "button-press       press       runs"
  "a-few-moves        moves:5     runs"
  "button-release     click       0"
  "burst-of-moves     moves:60    0"
  "sigterm            term        0"
  "sighup             hup         0"
)

run_input_case() {
  local name=$1 action=$2 outcome=$3
  local failed=$failures
  start_saver || { fail "$name: the saver did not start"; return; }
  do_action "$action" || { fail "$name: could not do '$action'"; return; }
  if [ "$outcome" = runs ]; then
    more_frames 5
    if ! kill -0 "$saver_pid" 2>/dev/null; then
      fail "$name: the saver ended"
      wait "$saver_pid"
      return
    fi
    # Still running: a stop signal ends it with 0.
    kill -TERM "$saver_pid"
    saver_ended 0 || fail "$name: SIGTERM afterwards"
    # A button held down stays held across cases otherwise.
    [ "$action" = press ] && run_env swaymsg -q seat - cursor release button1
  else
    saver_ended "$outcome" || fail "$name"
  fi
  [ $failed -eq $failures ] && echo "ok: input $name"
}

# --- Coverage: no background or bar anywhere, lit pixels on each output.
coverage_case() {
  local failed=$failures
  start_saver || { fail "coverage: the saver did not start"; return; }
  # The emitter wanders: give it up to two minutes to light both outputs.
  local output lit_1=0 lit_2=0 tries=0 end=$((SECONDS + 120))
  while [ $SECONDS -lt $end ] && { [ $lit_1 -eq 0 ] || [ $lit_2 -eq 0 ]; }; do
    tries=$((tries + 1))
    for output in 1 2; do
      shot_sway HEADLESS-$output "$work/cover-$output.ppm" || { fail "coverage: grim"; return; }
      local counts
      counts=$(python3 "$shot_py" colours "$work/cover-$output.ppm" $background $bar) || { fail "coverage: reading"; return; }
      desktop_hidden "$counts" ||
        { fail "coverage: output $output shows the desktop: $counts"; kill -TERM "$saver_pid"; return; }
      case "$counts" in *" lit=0 "*) ;; *) eval "lit_$output=1" ;; esac
    done
    more_frames 2
  done
  [ $lit_1 -eq 1 ] || fail "coverage: nothing lit on output 1 in $tries shots"
  [ $lit_2 -eq 1 ] || fail "coverage: nothing lit on output 2 in $tries shots"
  kill -TERM "$saver_pid"
  saver_ended 0 || fail "coverage: SIGTERM"
  [ $failed -eq $failures ] && echo "ok: coverage of both outputs ($tries rounds of shots)"
}

# --- The pointer hidden on each output. grim -c on headless sway draws no
# pointer even over the bare desktop, so no screenshot can show it; the
# protocol can: the pointer enters the saver's surface on each output, and the
# saver answers with a cursor of no surface.
cursor_case() {
  local failed=$failures
  start_saver WAYLAND_DEBUG=client || { fail "cursor: the saver did not start"; return; }
  pointer "at 400 300 1600 600" && more_frames 3 && pointer "at 1200 240 1600 600" && more_frames 3 ||
    { fail "cursor: moving the pointer"; return; }
  python3 "$log_py" hidden "$work/saver.err" HEADLESS-1 HEADLESS-2 || fail "cursor: not hidden on every output"
  kill -TERM "$saver_pid"
  saver_ended 0 || fail "cursor: SIGTERM"
  [ $failed -eq $failures ] && echo "ok: pointer hidden on both outputs"
}

# --- The keyboard unplugged and plugged back: every wtype brings a virtual
# keyboard of its own and takes it away when it ends.
replug_case() {
  local failed=$failures
  start_saver || { fail "replug: the saver did not start"; return; }
  run_env wtype -s 300 -M shift -s 100 -m shift || { fail "replug: wtype"; return; }
  wait_for 30 "the keyboard to go" no_keyboard ||
    { fail "replug: the seat kept a keyboard"; return; }
  more_frames 3
  kill -0 "$saver_pid" 2>/dev/null || { fail "replug: the saver ended when the keyboard went"; return; }
  run_env wtype -s 300 a
  saver_ended 0 || fail "replug: a key on the new keyboard"
  [ $failed -eq $failures ] && echo "ok: keyboard unplugged and plugged back"
}

# --- The keyboard taken away. A keyboard that stays for the case's length
# (wtype, holding its virtual keyboard while it sleeps), so that focus can
# move while one exists; the saver runs with a protocol log to show where
# the focus went.
hold_keyboard() {
  exec_env wtype -s 30000 -M shift -m shift >/dev/null 2>&1 &
  keyboard_pid=$!
  session_track "$keyboard_pid"
}
drop_keyboard() { kill "$keyboard_pid" 2>/dev/null; wait "$keyboard_pid" 2>/dev/null; }
keyboard_entered() { [ "$(grep -c 'wl_keyboard@[0-9]*\.enter(' "$work/saver.err")" -ge "$1" ]; }
focused_app() { run_env swaymsg -t get_tree -r | python3 "$tree_py" focused -; }
# A view whose app_id ends in $1 (weston's clients add a prefix).
has_view() { run_env swaymsg -t get_tree -r | grep -q "\"app_id\": \"[^\"]*$1\""; }

focus_case() {
  local failed=$failures
  # Moved between its own surfaces, one per output, and back: it runs on.
  start_saver WAYLAND_DEBUG=client || { fail "focus: the saver did not start"; return; }
  hold_keyboard
  wait_for 30 "the keyboard's focus on the saver" keyboard_entered 1 || { fail "focus: no keyboard focus"; return; }
  run_env swaymsg -q focus output HEADLESS-2 && wait_for 30 "the focus on output 2" keyboard_entered 2 &&
    more_frames 5 && run_env swaymsg -q focus output HEADLESS-1 && wait_for 30 "the focus back" keyboard_entered 3 ||
    { fail "focus: moving it between the outputs"; stop_saver; drop_keyboard; return; }
  more_frames 10
  if saver_gone; then
    fail "focus: it ended when the focus moved between its own surfaces"
    wait "$saver_pid"
  else
    kill -TERM "$saver_pid"
    saver_ended 0 || fail "focus: SIGTERM after the moves"
  fi
  drop_keyboard
  # Another client's window takes the keyboard: it ends with 0.
  start_saver || { fail "focus: the saver did not start again"; return; }
  hold_keyboard
  exec_env weston-simple-egl >/dev/null 2>&1 &
  local other=$!
  session_track "$other"
  wait_for 30 "the other window" has_view simple-egl || fail "focus: the other window did not map"
  run_env swaymsg -q '[app_id=simple-egl] focus' || fail "focus: swaymsg could not focus the other window"
  saver_ended 0 || { fail "focus: another window took the keyboard (focused: $(focused_app))"; stop_saver; }
  kill "$other" 2>/dev/null
  drop_keyboard
  # Workspaces switched away from it on both outputs: the focus goes to no
  # client at all, as to GNOME's overview. With no keyboard on the seat yet
  # (none has ever reached the saver) it runs on; with one, it ends with 0.
  start_saver WAYLAND_DEBUG=client || { fail "focus: the saver did not start a third time"; return; }
  hide_saver || fail "focus: swaymsg could not switch workspaces"
  more_frames 3
  if saver_gone; then
    fail "focus: a workspace switch with no keyboard yet ended it"
    wait "$saver_pid"
  else
    show_saver
    hold_keyboard
    wait_for 30 "the keyboard's focus on the saver" keyboard_entered 1 ||
      { fail "focus: no keyboard focus once shown again"; stop_saver; drop_keyboard; return; }
    hide_saver || fail "focus: swaymsg could not switch workspaces again"
    saver_ended 0 || { fail "focus: a workspace switch with a keyboard did not end it"; stop_saver; }
    drop_keyboard
  fi
  show_saver
  [ $failed -eq $failures ] &&
    echo "ok: focus: kept across its own surfaces and with no keyboard yet; lost to another window or workspace (status 0)"
}

# --- Device pixels on scaled outputs: the buffer on each output is its mode's
# size (the logical size times the scale), not the logical size the
# compositor would stretch. sway 1.7 offers no fractional scaling: at 1.5 it
# tells an integer scale of 2 and shrinks what it is given, so the buffer is
# twice the logical size, more pixels than the output has.
buffer_on() { python3 "$log_py" buffers "$work/saver.err" | grep " output $1: " | tail -n1; }

scale_case() {
  local failed=$failures line
  start_saver WAYLAND_DEBUG=client || { fail "scale: the saver did not start"; return; }
  more_frames 5
  covered HEADLESS-1 && covered HEADLESS-2 || fail "scale: the desktop shows at scales 2 and 1"
  line=$(buffer_on HEADLESS-1)
  case "$line" in *"configured 400x300 scale 2 viewport - buffer 800x600 format XRGB8888") ;;
    *) fail "scale: at 2: $line" ;; esac
  echo "scale: at 2: $line"
  line=$(buffer_on HEADLESS-2)
  case "$line" in *"configured 800x480 scale - viewport - buffer 800x480 format XRGB8888") ;;
    *) fail "scale: beside it at 1: $line" ;; esac
  echo "scale: at 1: $line"
  # At 1.5, while it runs: 533x400 logical, told as scale 2.
  run_env swaymsg -q output HEADLESS-1 scale 1.5 || fail "scale: swaymsg could not set 1.5"
  wait_for 30 "the buffer at 1.5" bash -c '"$0" buffers "$1" | grep -q " output HEADLESS-1: configured 533x400 .*buffer 1066x800 "' \
    "$log_py" "$work/saver.err" || fail "scale: at 1.5: $(buffer_on HEADLESS-1)"
  echo "scale: at 1.5: $(buffer_on HEADLESS-1)"
  more_frames 5
  covered HEADLESS-1 && covered HEADLESS-2 || fail "scale: the desktop shows at scales 1.5 and 1"
  kill -TERM "$saver_pid"
  saver_ended 0 || fail "scale: SIGTERM"
  [ $failed -eq $failures ] && echo "ok: scale: device-sized buffers at 2 and 1.5"
}

# --- An output plugged in while the saver runs gets a surface of its own, and
# the scene grows to the new desktop. (Taking one away cannot be shown here:
# sway 1.7 accepts "output HEADLESS-3 disable" for a headless output it made
# but keeps it active.)
has_outputs() { [ "$(active_outputs)" -eq "$1" ]; }
covered() {
  shot_sway "$1" "$work/plug.ppm" 2>/dev/null &&
    desktop_hidden "$(python3 "$shot_py" colours "$work/plug.ppm" $background $bar)"
}

hotplug_case() {
  local failed=$failures
  start_saver || { fail "hotplug: the saver did not start"; return; }
  has_outputs 2 || { fail "hotplug: sway should start with two outputs"; return; }
  run_env swaymsg -q create_output || { fail "hotplug: sway made no output"; return; }
  wait_for 30 "the third output" has_outputs 3 || { fail "hotplug: no third output"; return; }
  local added
  added=$(run_env swaymsg -t get_outputs -r | grep -o '"name": "HEADLESS-[0-9]*"' | grep -v 'HEADLESS-[12]"' |
    grep -o 'HEADLESS-[0-9]*')
  wait_for 60 "the saver on $added" covered "$added" || fail "hotplug: $added shows the desktop"
  more_frames 3
  covered HEADLESS-1 && covered HEADLESS-2 || fail "hotplug: the first outputs show the desktop afterwards"
  run_env wtype -s 300 a
  saver_ended 0 || fail "hotplug: a key afterwards"
  [ $failed -eq $failures ] && echo "ok: output $added plugged in"
}

# --- The compositor killed under the saver.
killed_case() {
  local failed=$failures
  start_saver || { fail "killed: the saver did not start"; return; }
  local start=$(date +%s%N)
  kill -KILL "$compositor_pid"
  saver_ended 1 || fail "killed: status"
  local ms=$((($(date +%s%N) - start) / 1000000))
  grep -q 'lost the connection to the Wayland compositor' "$work/saver.err" || fail "killed: no message"
  [ $failed -eq $failures ] && echo "ok: compositor killed, the saver ended with 1 after ${ms} ms"
}

# --- Frame callbacks stopped: each output switched to an empty workspace,
# which hides the saver's toplevels (sway 1.7's headless outputs keep running
# through "dpms off"), so sway sends them no frame callbacks. The saver then
# waits for them instead of drawing (a frame a second at most) while still
# handling signals; shown again, the callbacks come back and it draws at its
# full pace at once, and a key ends it.
hide_saver() { run_env swaymsg -q 'focus output HEADLESS-1; workspace hidden-1; focus output HEADLESS-2; workspace hidden-2'; }
show_saver() { run_env swaymsg -q '[app_id=sparks] focus'; }

pacing_case() {
  local failed=$failures hz
  hz=$(getconf CLK_TCK)
  # Shown: a frame is handed to a surface only once the compositor has
  # answered the callback asked for with the one before; the frames drawn in
  # between are kept back.
  start_saver WAYLAND_DEBUG=client || { fail "pacing: the saver did not start"; return; }
  more_frames 40
  local drawn=$((5 * $(statuses)))
  kill -HUP "$saver_pid"
  saver_ended 0 || fail "pacing: SIGHUP while shown"
  python3 "$log_py" presented "$work/saver.err" >"$work/presented.out" ||
    fail "pacing: frames handed over before the compositor asked: $(tr '\n' ';' <"$work/presented.out")"
  echo "pacing: at least $drawn frames drawn; handed over: $(tr '\n' ';' <"$work/presented.out")"
  start_saver || { fail "pacing: the saver did not start"; return; }
  more_frames 5
  hide_saver || { fail "pacing: swaymsg could not hide it"; return; }
  # What was on its way settles first.
  sleep 1
  local ticks lines
  lines=$(statuses)
  ticks=$(cpu_ticks_over "$saver_pid" 5) || { fail "pacing: the saver ended while hidden"; return; }
  lines=$(($(statuses) - lines))
  # One status line every fifth frame: at a frame a second, one or two in 5 s.
  # Drawing unpaced, it would be tens, and most of a CPU.
  [ $((ticks * 100 / hz)) -le 50 ] || fail "pacing: $((ticks * 100 / hz)) centiseconds of CPU in 5 s while hidden"
  [ "$lines" -le 3 ] || fail "pacing: $lines status lines in 5 s while hidden"
  kill -0 "$saver_pid" 2>/dev/null || { fail "pacing: the saver ended while hidden"; return; }
  # Shown again: drawing resumes at once (at a frame a second, 10 lines
  # would take 50 s).
  show_saver || { fail "pacing: swaymsg could not show it"; return; }
  local before=$(statuses) end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ] && [ $(($(statuses) - before)) -lt 10 ]; do sleep 0.2; done
  [ $(($(statuses) - before)) -ge 10 ] || fail "pacing: only $(($(statuses) - before)) status lines in 20 s once shown"
  covered HEADLESS-1 && covered HEADLESS-2 || fail "pacing: the desktop shows once shown again"
  run_env wtype -s 300 a
  saver_ended 0 || fail "pacing: a key once shown again"
  # A stop signal is handled while it waits for callbacks that do not come.
  start_saver || { fail "pacing: the saver did not start again"; return; }
  hide_saver && sleep 2 && kill -HUP "$saver_pid"
  saver_ended 0 || fail "pacing: SIGHUP while hidden"
  show_saver
  [ $failed -eq $failures ] &&
    echo "ok: paced by the compositor: ${ticks} ticks of CPU and $lines status lines in 5 s while hidden"
}

# --- Outputs that really go: a sway nested in an outer headless one, with
# the wayland backend, so that each of its outputs is a window of the outer
# sway. Killing that window unplugs the output; `create_output` on the nested
# sway plugs a new one in. Commands and the saver go to the nested sway.
outer_sway() { socket=$outer_socket swaysock=$outer_swaysock run_env swaymsg "$@"; }

start_nested_sway() {
  start_headless_sway || return 1
  outer_socket=$socket
  outer_swaysock=$swaysock
  # The outer sway's one output holds the nested one's windows side by side.
  start_sway "$work/nested.log" "$work/nested.conf" 2 WAYLAND_DISPLAY="$outer_socket" WLR_BACKENDS=wayland \
    WLR_WL_OUTPUTS=2
}

outputs_now() { run_env swaymsg -t get_outputs -r | grep -o '"name": "WL-[0-9]*"' | grep -o 'WL-[0-9]*'; }
saver_views() { run_env swaymsg -t get_tree -r | python3 "$tree_py" views sparks; }

# Every output shows exactly one of the saver's views, no view is left over
# (sway parks the views of a gone output on another), and no output shows
# the desktop in a screenshot.
all_covered() {
  local views n output
  views=$(saver_views) || return 1
  n=$(outputs_now | wc -l)
  case "$views" in "outputs=$n views=$n covered=$n "*) ;; *) return 1 ;; esac
  for output in $(outputs_now); do covered "$output" || return 1; done
}

# settled WHAT: waits for every output to be covered, and says how long that took.
settled() {
  local start=$(date +%s%N)
  if ! wait_for 30 "every output covered ($1)" all_covered; then
    fail "unplug: $1: not every output covered: $(saver_views)"
    stop_saver
    return 1
  fi
  echo "unplug: $1: covered after $((($(date +%s%N) - start) / 1000000)) ms: $(saver_views)"
}

unplug() { outer_sway -q "[title=\"wlroots - $1\"] kill"; }
output_gone() { ! outputs_now | grep -qx "$1"; }
# A new output, listed by the nested sway and its window by the outer one.
has_new_output() {
  local added
  added=$(outputs_now | grep -vxF -f <(printf '%s\n' "$@") | head -n1)
  [ -n "$added" ] && outer_sway -t get_tree -r | grep -q "\"name\": \"wlroots - $added\""
}

# end_on ACTION OUTPUT: a key, or a click in the middle of OUTPUT, ends the saver with 0.
end_on() {
  case $1 in
    key) run_env wtype -s 300 a ;;
    click)
      pointer "$(run_env swaymsg -t get_outputs -r | python3 "$tree_py" at "$2")" &&
        run_env swaymsg -q seat - cursor press button1 && run_env swaymsg -q seat - cursor release button1 ;;
  esac
  saver_ended 0 || fail "unplug: a $1 on $2 did not end it"
}

unplug_first_case() {
  local failed=$failures first
  start_saver || { fail "unplug: the saver did not start"; return; }
  settled "two outputs at the start" || return
  first=$(outputs_now | head -n1)
  unplug "$first" || { fail "unplug: the outer sway could not close $first"; stop_saver; return; }
  wait_for 30 "$first to go" output_gone "$first" || { fail "unplug: $first stayed"; stop_saver; return; }
  settled "$first unplugged" || return
  end_on key "$(outputs_now | head -n1)"
  [ $failed -eq $failures ] && echo "ok: unplug: the first output unplugged"
}

# A burst of ten plugs and unplugs up to 90 ms apart, drawn from a seed that
# is printed, at least one output and at most four left. An unplugged output
# is not waited for; a plugged one only until the nested sway lists it, as
# only then has it a window to close.
burst_case() {
  local ending=$1 failed=$failures seed=${SPARKS_SEED:-$RANDOM} step outputs gone unplugged=(none)
  echo "unplug: burst ended by a $ending, seed $seed (SPARKS_SEED=$seed repeats it)"
  RANDOM=$seed
  start_saver || { fail "unplug: the saver did not start"; return; }
  settled "before the burst" || return
  mapfile -t outputs < <(outputs_now)
  for step in 1 2 3 4 5 6 7 8 9 10; do
    if [ ${#outputs[@]} -gt 1 ] && { [ ${#outputs[@]} -ge 4 ] || [ $((RANDOM % 2)) -eq 0 ]; }; then
      gone=${outputs[RANDOM % ${#outputs[@]}]}
      unplug "$gone" || { fail "unplug: step $step: the outer sway could not close $gone"; stop_saver; return; }
      unplugged+=("$gone")
      mapfile -t outputs < <(printf '%s\n' "${outputs[@]}" | grep -vx "$gone")
    else
      run_env swaymsg -q create_output && wait_for 30 "a new output" has_new_output "${outputs[@]}" "${unplugged[@]}" ||
        { fail "unplug: step $step: no output plugged in"; stop_saver; return; }
      mapfile -t outputs < <(outputs_now | grep -vxF -f <(printf '%s\n' "${unplugged[@]}"))
    fi
    sleep "0.0$((RANDOM % 10))"
  done
  settled "after the burst ($(outputs_now | tr '\n' ' '))" || return
  mapfile -t outputs < <(outputs_now)
  end_on "$ending" "${outputs[RANDOM % ${#outputs[@]}]}"
  [ $failed -eq $failures ] && echo "ok: unplug: a burst of plugs and unplugs, ended by a $ending"
}

# --- No GL: the GL driver missing, or too little address space to load one.
# The saver cannot draw, so it says why in one line and ends with 1, instead
# of running on with no surface to be seen and no input reaching it. Either
# way EGL cannot be had (its driver cannot be loaded), and the line says so.
nogl_cases=(
  # name        | how: a variable for the saver, or ulimit:KB of address space | the line
  "no-driver     | LIBGL_DRIVERS_PATH=/nonexistent | sparks: EGL with desktop OpenGL is not available on this compositor"
  "address-space | ulimit:250000                   | sparks: EGL with desktop OpenGL is not available on this compositor"
)

run_nogl_case() {
  local name how message failed=$failures
  IFS='|' read -r name how message <<<"$1"
  name=$(echo $name) how=$(echo $how) message=$(echo $message)
  : >"$work/saver.err"
  case $how in
    ulimit:*) exec_env WAYLAND_DEBUG=client bash -c 'ulimit -v "$0" && exec "$@"' "${how#ulimit:}" "$sparks" /S \
      2>"$work/saver.err" & ;;
    *) exec_env WAYLAND_DEBUG=client "$how" "$sparks" /S 2>"$work/saver.err" & ;;
  esac
  saver_pid=$!
  session_track "$saver_pid"
  saver_ended 1 || { fail "nogl: $name: not ended with 1"; stop_saver; return; }
  local said
  said=$(grep '^sparks: ' "$work/saver.err")
  [ "$(grep -c '^sparks: ' <<<"$said")" -eq 1 ] || fail "nogl: $name: not one line: $said"
  [ "$said" = "$message" ] || fail "nogl: $name: said '$said', not '$message'"
  grep -q 'wl_compositor@[0-9]*\.create_surface' "$work/saver.err" && fail "nogl: $name: a surface was made"
  [ $failed -eq $failures ] && echo "ok: nogl: $name: '$said', status 1"
}

# --- A compositor that accepts the connection and never answers: a stand-in
# listening at $XDG_RUNTIME_DIR/hung. Alone, the saver gives up with a line
# naming it; a stop signal during the wait ends it at once; with an X server
# beside it (DISPLAY), the saver goes on there and a key ends it.
start_silent() {
  socket=hung
  exec_env python3 "$work/bin/silent_server.py" "$runtime/$socket" >"$work/silent.out" 2>&1 &
  compositor_pid=$!
  session_track "$compositor_pid"
  wait_for 30 "the silent stand-in" grep -q ready "$work/silent.out"
}

silent_alone_case() {
  local failed=$failures start ms
  : >"$work/saver.err"
  start=$(date +%s%N)
  exec_env "$sparks" /S 2>"$work/saver.err" &
  saver_pid=$!
  session_track "$saver_pid"
  saver_ended 1 || { fail "silent: alone: not ended with 1"; stop_saver; return; }
  ms=$((($(date +%s%N) - start) / 1000000))
  grep -qx "sparks: the Wayland compositor 'hung' did not answer within 5 s" "$work/saver.err" ||
    fail "silent: alone: the message: $(cat "$work/saver.err")"
  [ $failed -eq $failures ] && echo "ok: silent: alone, status 1 after $ms ms"
}

silent_signal_case() {
  local failed=$failures start
  : >"$work/saver.err"
  exec_env "$sparks" /S 2>"$work/saver.err" &
  saver_pid=$!
  session_track "$saver_pid"
  # Well inside the wait: the connection is made at once.
  sleep 1
  start=$(date +%s%N)
  kill -TERM "$saver_pid"
  saver_ended 0 || { fail "silent: SIGTERM during the wait"; stop_saver; return; }
  [ $failed -eq $failures ] &&
    echo "ok: silent: SIGTERM during the wait ended it with 0 after $((($(date +%s%N) - start) / 1000000)) ms"
}

# With a private Xvfb beside the stand-in, the saver is started with both displays.
silent_beside_x11_case() {
  local failed=$failures
  start_xvfb || { fail "silent: no Xvfb"; return; }
  : >"$work/saver.err"
  exec_env DISPLAY="$x_display" "$sparks" /S --status 2>"$work/saver.err" &
  saver_pid=$!
  session_track "$saver_pid"
  if wait_for 60 "the saver's status lines on X11" statuses_reach 2 && ! saver_gone; then
    DISPLAY=$x_display xdotool key a
    saver_ended 0 || fail "silent: beside X11: a key"
  else
    fail "silent: beside X11: it did not go on there: $(cat "$work/saver.err")"
    stop_saver
  fi
  [ $failed -eq $failures ] && echo "ok: silent: beside an X server, it went on there and a key ended it"
}

# --- Weston: no layer shell and no virtual input. Its background and panel
# take the colours the screenshots look for.
start_panelled_weston() {
  cat >"$work/weston.ini" <<INI
[core]
idle-time=0
[shell]
background-color=0xff$background
panel-color=0xff$bar
INI
  start_weston "$work/weston.log" --width=800 --height=500 --config="$work/weston.ini" --debug
}

# weston-screenshooter writes wayland-screenshot-*.png into its working folder.
weston_shot() {
  local shot
  shot=$(shot_weston) && python3 "$shot_py" colours "$shot" $background $bar
}

weston_coverage_case() {
  local failed=$failures
  start_saver WAYLAND_DEBUG=client || { fail "weston coverage: the saver did not start"; return; }
  grep -q 'xdg_toplevel@[0-9]*\.set_fullscreen' "$work/saver.err" || fail "weston: no full-screen request"
  grep -q 'xdg_toplevel@[0-9]*\.configure(800, 500' "$work/saver.err" || fail "weston: not configured to the output's size"
  grep -q 'zwlr_layer' "$work/saver.err" && fail "weston: a layer surface on a compositor without them"
  grep -q 'wl_surface@[0-9]*\.set_opaque_region(wl_region@' "$work/saver.err" || fail "weston: no opaque region"
  grep -q 'wl_surface@[0-9]*\.frame(new id wl_callback@' "$work/saver.err" || fail "weston: no frame callbacks asked for"
  # XRGB8888: opaque as drawn. Only GNOME's compositor gets ARGB8888 (with
  # every alpha at one), for it keeps a copy of every XRGB8888 buffer.
  # A depth of 24: software GL clears 16-bit depth a value at a time.
  grep -q '^sparks: wayland: full-screen xdg_toplevel, buffers XRGB8888, depth 24$' "$work/saver.err" ||
    fail "weston: shell role and buffer format not told, or not XRGB8888 with depth 24: $(grep '^sparks: wayland:' "$work/saver.err")"
  # Lit pixels, not the desktop: the emitter wanders, so a few shots.
  local counts lit=0 tries=0 end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ] && [ $lit -eq 0 ]; do
    tries=$((tries + 1))
    counts=$(weston_shot) || { fail "weston coverage: no screenshot"; break; }
    desktop_hidden "$counts" || { fail "weston coverage: the desktop shows: $counts"; break; }
    case "$counts" in *" lit=0 "*) more_frames 2 ;; *) lit=1 ;; esac
  done
  [ $lit -eq 1 ] || fail "weston coverage: nothing lit in $tries shots ($counts)"
  # Some seconds of status lines, each a new title: the compositor hears of
  # one at most once a second, and only with a frame.
  more_frames 20
  kill -TERM "$saver_pid"
  saver_ended 0 || fail "weston coverage: SIGTERM"
  local buffers titles
  buffers=$(python3 "$log_py" buffers "$work/saver.err") || fail "weston: no buffer handed over"
  grep -q 'buffer 800x500 format XRGB8888$' <<<"$buffers" || fail "weston: buffers: $buffers"
  # Weston repaints on its own clock and offers a frame with each callback's
  # answer: each taken within its refresh, as Xwayland takes them.
  local taken
  taken=$(python3 "$log_py" answered "$work/saver.err" 16) || fail "weston: frames offered, taken late: $taken"
  titles=$(python3 "$log_py" titles "$work/saver.err") || fail "weston: titles too often: $titles"
  [ $failed -eq $failures ] &&
    echo "ok: weston: a full-screen toplevel in XRGB8888, lit ($tries shots); $titles; $taken"
}

weston_signals_case() {
  local failed=$failures signal
  for signal in TERM HUP; do
    # The first asks for the layer shell, which Weston lacks: it says so and
    # shows a full-screen toplevel.
    if [ "$signal" = TERM ]; then
      start_saver SPARKS_WAYLAND_SHELL=layer || { fail "weston signals: the saver did not start"; return; }
      grep -q '^sparks: wayland: SPARKS_WAYLAND_SHELL=layer, but the compositor offers no layer shell' \
        "$work/saver.err" || fail "weston: the missing layer shell not told"
      grep -q '^sparks: wayland: full-screen xdg_toplevel' "$work/saver.err" || fail "weston: no toplevel instead"
    else
      start_saver || { fail "weston signals: the saver did not start"; return; }
    fi
    kill -"$signal" "$saver_pid"
    saver_ended 0 || fail "weston signals: SIG$signal"
  done
  [ $failed -eq $failures ] && echo "ok: weston: SIGTERM and SIGHUP end it with 0"
}

# --- stderr into a pipe that is full and that nobody reads: the saver's
# lines (its surface, its status) must not hold it up. Shown and ended on a
# key as ever; a saver blocked in a write would leave the desktop in view.
fill_pipe() {
  python3 - "$1" <<'PY'
import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
for size in (4096, 1):  # pages, then bytes: writes this small go in whole or not at all
    try:
        while True:
            os.write(fd, b"x" * size)
    except BlockingIOError:
        pass
PY
}
pipe_full() {
  python3 - "$1" <<'PY'
import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
try:
    os.write(fd, b"x")
except BlockingIOError:
    sys.exit(0)
sys.exit(1)
PY
}
output_covered() {
  local counts
  shot_sway "HEADLESS-$1" "$work/full-$1.ppm" || return 1
  counts=$(python3 "$shot_py" colours "$work/full-$1.ppm" $background $bar) || return 1
  desktop_hidden "$counts"
}
both_covered() { output_covered 1 && output_covered 2; }

fullpipe_case() {
  local failed=$failures
  rm -f "$work/full.pipe"
  mkfifo "$work/full.pipe" && chown "$user" "$work/full.pipe"
  # Held open for reading and never read; then filled to the last byte.
  exec {full_fd}<>"$work/full.pipe"
  fill_pipe "$work/full.pipe" && pipe_full "$work/full.pipe" || { fail "fullpipe: the pipe is not full"; return; }
  exec_env "$sparks" /S --status 2>"$work/full.pipe" &
  saver_pid=$!
  session_track "$saver_pid"
  if ! wait_for 60 "both outputs covered by the saver" both_covered; then
    fail "fullpipe: the desktop still shows ($(saver_views))"
  fi
  kill -0 "$saver_pid" 2>/dev/null || fail "fullpipe: the saver ended on its own"
  run_env wtype -s 300 a || fail "fullpipe: could not type"
  saver_ended 0 || fail "fullpipe: a key"
  pipe_full "$work/full.pipe" || fail "fullpipe: the pipe was read"
  exec {full_fd}>&-
  [ $failed -eq $failures ] && echo "ok: fullpipe: shown and ended on a key with stderr into a full pipe"
}

case $compositor.$group in
  sway.unplug)
    start_nested_sway || die "the nested sway did not start"
    start_pointer || die "the virtual pointer did not start"
    ;;
  sway.scale)
    start_headless_sway "$work/scaled.conf" || die "sway did not start"
    start_pointer || die "the virtual pointer did not start"
    ;;
  sway.*)
    start_headless_sway || die "sway did not start"
    start_pointer || die "the virtual pointer did not start"
    ;;
  weston.*) start_panelled_weston || die "weston did not start" ;;
  none.silent) start_silent || die "the silent stand-in did not start" ;;
esac
case $compositor.$group in
  sway.input)
    for c in "${input_cases[@]}"; do
      # shellcheck disable=SC2086
      run_input_case $c
    done
    ;;
  sway.coverage) coverage_case ;;
  sway.fullpipe) fullpipe_case ;;
  sway.cursor) cursor_case ;;
  sway.replug) replug_case ;;
  sway.focus) focus_case ;;
  sway.scale) scale_case ;;
  sway.hotplug) hotplug_case ;;
  sway.pacing) pacing_case ;;
  sway.nogl)
    for c in "${nogl_cases[@]}"; do run_nogl_case "$c"; done
    ;;
  none.silent)
    silent_alone_case
    silent_signal_case
    silent_beside_x11_case
    ;;
  sway.unplug)
    unplug_first_case
    burst_case key
    burst_case click
    ;;
  *.killed) killed_case ;;
  weston.coverage) weston_coverage_case ;;
  weston.signals) weston_signals_case ;;
esac

if [ $failures -ne 0 ]; then
  echo "wayland.$compositor.$group: $failures check(s) failed" >&2
  exit 1
fi
echo "wayland.$compositor.$group: all checks passed"

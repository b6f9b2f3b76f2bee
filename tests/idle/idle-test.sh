#!/usr/bin/env bash
# `sparks --idle` on a real session of each kind: X11 under Xvfb (the
# MIT-SCREEN-SAVER extension, input from xdotool), GNOME's compositor headless
# with two virtual monitors on a private session bus (its IdleMonitor, a key
# through its RemoteDesktop), headless sway 1.7 as an unprivileged user (KDE's
# idle protocol, input from wtype); and the start refused (bad idle times, no
# idle source). Every process it starts is ended on the way out.
#
# Usage: idle-test.sh SPARKS x11|gnome|sway|refused
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 SPARKS x11|gnome|sway|refused" >&2
  exit 2
fi
sparks=$1
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/session.sh
. "$here/../lib/session.sh"
# sway will not run as root.
[ "$case_name" = sway ] && session_user_unprivileged
session_make_work idle
# With the modules the front loads.
session_copy_programs "$sparks" "$(dirname "$sparks")"/sparks-{main,idle}.so
sparks="$work/bin/sparks"

log="$work/watcher.err"
# The watcher's own reports, without the saver's status lines.
reports() { grep '^sparks: idle: ' "$log" 2>/dev/null | grep -v '^sparks: idle: watching'; }
count() { reports | grep -c "^sparks: idle: $1" || true; }
at_least() { [ "$(count "$1")" -ge "$2" ]; }

start_watcher() {   # start_watcher SECONDS: in the background, its pid in $watcher
  : >"$log"
  exec_env "$sparks" --idle "$1" --status 2>"$log" &
  watcher=$!
  session_track "$watcher"
  wait_for 30 "the watcher to choose its source" grep -q '^sparks: idle: watching' "$log" ||
    { cat "$log" >&2; return 1; }
  echo "watching: $(grep -o 'watching .*' "$log")"
}
# The saver the watcher runs: its child, running "/S".
saver_pid() { pgrep -P "$watcher" -f '/S' | head -n1; }
saver_running() { [ -n "$(saver_pid)" ]; }
saver_gone() { [ -z "$(saver_pid)" ]; }

# started N: waits for the N-th start of the saver and for its process.
started() {
  wait_for 60 "start $1 of the saver" at_least "saver started" "$1" && wait_for 30 "the saver's process" saver_running
}
# ended N STATUS: waits for the N-th end of a saver, which must have had STATUS.
ended() {
  wait_for 30 "end $1 of the saver" at_least "saver ended" "$1" || return 1
  local line
  line=$(reports | grep '^sparks: idle: saver ended' | sed -n "$1p")
  [ "$line" = "sparks: idle: saver ended, status $2" ] || { echo "ended as: $line" >&2; return 1; }
}

second_watcher_refused() {
  local out status
  out=$(run_env "$sparks" --idle 5 2>&1)
  status=$?
  [ $status -eq 2 ] && grep -q 'an idle watcher already runs in this session' <<<"$out" ||
    fail "a second watcher: status $status, '$out'"
}

# stop_watcher SIGNAL: it ends with 0, and takes its saver with it.
stop_watcher() {
  local child status
  child=$(saver_pid)
  kill -"$1" "$watcher"
  wait "$watcher"
  status=$?
  [ $status -eq 0 ] || fail "SIG$1 ended the watcher with $status"
  if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
    sleep 1
    kill -0 "$child" 2>/dev/null && fail "SIG$1: the saver $child outlived the watcher"
  fi
  local left
  left=$(pgrep -f "^$work/bin/sparks" | tr '\n' ' ')
  [ -z "$left" ] || fail "SIG$1: processes left: $left"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# idle_cycle N SECONDS: the N-th start comes, and no sooner than SECONDS
# after the input made at $input_at (taken before the input was sent, so
# the true idle time is never longer than the one measured).
idle_cycle() {
  started "$1" || return 1
  local line_at waited
  line_at=$(now_ms)
  waited=$((line_at - input_at))
  echo "start $1: ${waited} ms after the input (found within 100 ms of it)"
  [ $waited -ge $(($2 * 1000 - 100)) ] || { echo "start $1 came before ${2} s of idle" >&2; return 1; }
}

x11_case() {
  require_tools Xvfb xdotool
  start_xvfb || die "x11: no Xvfb"
  export DISPLAY=$x_display
  session_env=(DISPLAY="$DISPLAY")
  start_watcher 2 || die "x11: the watcher did not start"
  grep -q "watching X11's MIT-SCREEN-SAVER idle time for 2 s" "$log" || fail "x11: not the MIT-SCREEN-SAVER source"
  started 1 || die "x11: no saver after 2 s of idle"
  # The saver is the program's own /S, which loads none of the watcher's libraries.
  local maps
  maps=$(grep -oE 'lib(glib-2\.0|gio-2\.0|Xss)\.so[^ ]*|sparks-idle\.so' "/proc/$(saver_pid)/maps" | sort -u | tr '\n' ' ')
  [ -z "$maps" ] || fail "x11: the saver loaded $maps"
  second_watcher_refused
  # A key typed into the saver ends it with 0.
  input_at=$(now_ms)
  xdotool key a
  ended 1 0 || fail "x11: a key did not end the first saver with 0"
  idle_cycle 2 2 || fail "x11: no saver at the next idle period"
  # One small pointer move, which the saver itself does not end on: the
  # watcher sees the user back and ends it (SIGTERM, status 0).
  xdotool mousemove_relative 3 3
  wait_for 10 "the watcher to see the user" at_least active 2 || fail "x11: a pointer move was not seen as activity"
  ended 2 0 || fail "x11: the saver was not ended on activity"
  started 3 || fail "x11: no saver at the third idle period"
  # A saver that dies never takes the watcher down; the next idle period,
  # after the user was back, brings a new one.
  kill -KILL "$(saver_pid)"
  ended 3 137 || fail "x11: the killed saver's end not seen"
  sleep 3
  [ "$(count "saver started")" -eq 3 ] || fail "x11: a new saver while the user stayed idle"
  xdotool mousemove_relative 3 3
  started 4 || fail "x11: no saver after the killed one"
  # A saver that hangs is killed a few seconds after the user is back: it
  # must not keep the screen covered.
  kill -STOP "$(saver_pid)"
  xdotool mousemove_relative 3 3
  wait_for 20 "the hung saver killed" at_least "saver did not end: killed" 1 || fail "x11: a hung saver was left"
  ended 4 137 || fail "x11: the hung saver's end not seen"
  started 5 || fail "x11: no saver after the hung one"
  stop_watcher TERM
  # The other stop signals, each with a saver running.
  local signal
  for signal in INT HUP; do
    start_watcher 1 && started 1 || { fail "x11: no watcher and saver for SIG$signal"; continue; }
    stop_watcher $signal
  done
  # Under a Wayland compositor with neither idle protocol (Weston), DISPLAY is
  # XWayland's, whose idle time misses native input: refused, not used.
  if start_weston "$work/weston.log" --idle-time=0; then
    local out status
    out=$(run_env "$sparks" --idle 5 2>&1)
    status=$?
    [ $status -eq 1 ] && grep -qE "Wayland's idle protocols: the compositor offers (no seat|neither ext-idle-notify-v1 nor org_kde_kwin_idle)" <<<"$out" &&
      grep -q "X11's MIT-SCREEN-SAVER: a Wayland session, where XWayland's idle time misses" <<<"$out" ||
      fail "x11 under Weston: status $status, '$out'"
  else
    fail "weston did not start: $(tail -3 "$work/weston.log")"
  fi
  [ $failures -eq 0 ] && echo "ok: x11: 5 idle periods, a key, a pointer move, a killed saver, a hung saver, a second watcher refused, SIGTERM, SIGINT, SIGHUP; refused under Weston"
}

# --- One scenario on a Wayland session, GNOME's or sway's; what differs is
# in each session's hooks (SESSION_start, _key, _shift, _standin_shown,
# _inhibit, _held_off, _with_saver) and its table row.
wayland_sessions=(
  # session | the source the watcher must name    | its monitors' sizes
  "gnome    | GNOME's org.gnome.Mutter.IdleMonitor | 800x600 640x480"
  "sway     | Wayland's org_kde_kwin_idle          | 800x600 800x480"
)

# GNOME's compositor, headless, two virtual monitors, on a bus of its own.
gnome_start() {
  require_tools mutter
  start_session_bus && start_mutter "$work/mutter.log" --virtual-monitor 800x600 --virtual-monitor 640x480 || return 1
  # The first key only gives the headless seat its keyboard: sent before the watcher starts.
  start_keyboard && remote_key 0xffe1
}
# start_helper NAME SCRIPT IN_FD OUT_FD: a Python helper of the case's that
# reads requests on IN_FD and answers on OUT_FD, once it has said "ready".
start_helper() {
  local name=$1 script=$2 in_fd=$3 out_fd=$4 answer
  mkfifo "$work/$name.in" "$work/$name.out" || return 1
  exec_env python3 "$here/$script" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
  session_track "$!"
  eval "exec $in_fd>\"\$work/$name.in\" $out_fd<\"\$work/$name.out\""
  read -r -t 20 answer <&"$out_fd" && [ "$answer" = ready ] || { cat "$work/$name.err" >&2; return 1; }
}
# A virtual keyboard of the compositor's own (RemoteDesktop), held by a
# client that lives as long as the case: remote_key KEYSYM.
start_keyboard() { start_helper keys remote_keys.py 7 8; }
remote_key() {
  local answer
  echo "$1" >&7 && read -r -t 20 answer <&8 && [ "${answer%% *}" = ok ]
}
gnome_key() { remote_key 0x61; }
gnome_shift() { remote_key 0xffe1; }
gnome_standin_shown() { grep -q '^sparks: status ' "$work/standin.err"; }
# A stand-in for GNOME's session manager says idle is inhibited: the watcher
# holds off, and says so.
gnome_inhibit() {
  local request=release answer
  if [ "$1" = on ]; then
    start_session_manager || return 1
    request=inhibit
  fi
  echo "$request" >&5 && read -r -t 20 answer <&6 && [ "$answer" = ok ]
}
start_session_manager() { start_helper sm session_manager.py 5 6; }
gnome_held_off() { wait_for 20 "the watcher to hold off" at_least "held off" 1; }
power_save() {
  bus_call --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
    --method org.freedesktop.DBus.Properties.Set org.gnome.Mutter.DisplayConfig PowerSaveMode "<int32 $1>" >/dev/null
}
# Blanked: the saver hears of it and draws no more. Its processor time is
# read only while it runs (a saver that is gone reads as no time at all).
gnome_with_saver() {
  local saver lit blank
  saver=$(saver_pid)
  sleep 2
  lit=$(cpu_ticks_over "$saver" 3) || { fail "gnome: the saver ended before its time lit was read"; return; }
  power_save 3 || fail "gnome: PowerSaveMode could not be set"
  wait_for 10 "the watcher to see the screen blanked" at_least "display off" 1 || fail "gnome: PowerSaveMode 3 not seen"
  wait_for 10 "the saver to hear of it" grep -qx 'sparks: display off' "$log" || fail "gnome: the saver was not told"
  sleep 2
  blank=$(cpu_ticks_over "$saver" 3) || { fail "gnome: the saver ended with the screen blanked"; return; }
  [ "$(saver_pid)" = "$saver" ] || fail "gnome: the saver measured blanked is not the one the watcher runs"
  echo "saver CPU over 3 s: $lit ticks lit, $blank blanked"
  # The frame loop's pacer draws one frame a second while the display is off:
  # next to no CPU (a tick is 10 ms; 30 in 3 s would be a tenth of a core),
  # and a small part of what it used lit, whatever this machine's speed.
  [ "$blank" -le 30 ] || fail "gnome: the saver drew on with the screen blanked ($blank ticks in 3 s)"
  [ "$lit" -ge $((4 * blank + 4)) ] ||
    fail "gnome: lit, the saver used $lit ticks in 3 s; blanked, $blank: not a quarter of that or less"
  power_save 0
  wait_for 10 "the watcher to see the screen lit" at_least "display on" 1 || fail "gnome: PowerSaveMode 0 not seen"
  wait_for 10 "the saver to hear of it" grep -qx 'sparks: display on' "$log" || fail "gnome: the saver was not told"
}

# Headless sway 1.7 with two outputs, as an unprivileged user.
sway_start() {
  require_tools sway swaymsg wtype
  printf '%s\n' "output HEADLESS-1 resolution 800x600 position 0 0" \
    "output HEADLESS-2 resolution 800x480 position 800 0" >"$work/sway.conf"
  start_sway "$work/sway.log" "$work/sway.conf" 2 WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2
}
sway_key() { run_env wtype a; }
sway_shift() { run_env wtype -k Shift_L; }
sway_standin_shown() { run_env swaymsg -t get_tree | grep -q "\"pid\": $standin"; }
# An idle inhibitor on the stand-in's view: the compositor tells no idle time.
sway_inhibit() {
  local how=open
  [ "$1" = on ] || how=none
  [ "$1" = on ] && idles=$(count idle)
  run_env swaymsg -q "[pid=$standin] inhibit_idle $how"
}
sway_held_off() { [ "$(count idle)" -eq "$idles" ]; }
sway_with_saver() { :; }

wayland_case() {
  local session=$1 source=$2 first=$3 second=$4 standin idles
  "${session}_start" || die "$session: the session did not start"
  session_env+=(WAYLAND_DEBUG=client)
  start_watcher 2 || die "$session: the watcher did not start"
  grep -q "watching $source for 2 s" "$log" || fail "$session: not the source $source"
  started 1 || die "$session: no saver after 2 s of idle"
  # A full-screen window on each monitor.
  wait_for 30 "a window on each monitor" sh -c "grep -q 'xdg_toplevel@[0-9]*\.configure(${first/x/, }' '$log' &&
    grep -q 'xdg_toplevel@[0-9]*\.configure(${second/x/, }' '$log'" ||
    fail "$session: the saver does not cover both monitors"
  unset 'session_env[-1]'  # WAYLAND_DEBUG
  second_watcher_refused
  sleep 1
  input_at=$(now_ms)
  "${session}_key" || fail "$session: the key was not sent"
  ended 1 0 || fail "$session: a key did not end the saver with 0"
  idle_cycle 2 2 || die "$session: no saver at the next idle period"
  # A locker stand-in above the saver holds the keyboard; Shift, on which no
  # saver ends by itself, is still the user back.
  exec_env "$sparks" /S --status >/dev/null 2>"$work/standin.err" &
  standin=$!
  session_track "$standin"
  wait_for 30 "the stand-in's windows" "${session}_standin_shown" || fail "$session: the stand-in shows nothing"
  "${session}_shift" || fail "$session: the key was not sent"
  ended 2 0 || fail "$session: the user back behind another client did not end the saver"
  kill -0 "$standin" 2>/dev/null || fail "$session: the stand-in ended on Shift"
  # Idle inhibited: held off; once the inhibitor goes, the saver comes.
  "${session}_inhibit" on || die "$session: no idle inhibitor"
  sleep 6
  [ "$(count "saver started")" -eq 2 ] && "${session}_held_off" || fail "$session: the inhibitor did not hold it off"
  "${session}_inhibit" off || fail "$session: the inhibitor could not be taken off"
  started 3 || fail "$session: no saver once the inhibitor went"
  kill -TERM "$standin"
  "${session}_with_saver"
  input_at=$(now_ms)
  "${session}_key" || fail "$session: the key was not sent"
  ended 3 0 || fail "$session: a key did not end the third saver"
  idle_cycle 4 2 || fail "$session: no saver at the fourth idle period"
  stop_watcher TERM
  [ $failures -eq 0 ] &&
    echo "ok: $session: 4 idle periods on two monitors, a key, Shift behind another client, an inhibitor held it off 6 s, SIGTERM"
}

refused_case() {
  local out status seconds
  # A table: the idle times refused, with their message and status 2.
  for seconds in 0 -1 86401 1.5 abc "" 2x 99999999999; do
    out=$(env -i PATH=/usr/bin:/bin "$sparks" --idle "$seconds" 2>&1)
    status=$?
    [ $status -eq 2 ] && grep -q "^sparks: --idle takes a whole number of seconds from 1 to 86400, not '$seconds'" <<<"$out" ||
      fail "--idle '$seconds': status $status, '$out'"
  done
  out=$(env -i PATH=/usr/bin:/bin "$sparks" --idle 2>&1)
  status=$?
  [ $status -eq 2 ] && grep -q '^sparks: --idle needs the idle time in seconds' <<<"$out" ||
    fail "--idle alone: status $status, '$out'"
  # Nothing that tells idleness: each source tried is named, status 1.
  out=$(env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" "$sparks" --idle 5 2>&1)
  status=$?
  [ $status -eq 1 ] && grep -q "^sparks: nothing tells this session's idle time (tried GNOME's IdleMonitor: no session bus; Wayland's idle protocols: WAYLAND_DISPLAY is not set; X11's MIT-SCREEN-SAVER: DISPLAY is not set)" <<<"$out" ||
    fail "no session: status $status, '$out'"
  # A display and a bus that answer but offer none of them.
  out=$(env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" DISPLAY=:999 WAYLAND_DISPLAY=none-here \
    DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus "$sparks" --idle 5 2>&1)
  status=$?
  [ $status -eq 1 ] && grep -q "cannot open display ':999'" <<<"$out" && grep -q "no compositor answers on 'none-here'" <<<"$out" &&
    grep -q "GNOME's IdleMonitor: session bus: " <<<"$out" || fail "nothing answers: status $status, '$out'"
  [ $failures -eq 0 ] && echo "ok: refused: 8 bad idle times and a missing one with 2, no idle source with 1"
}

case $case_name in
  x11) x11_case ;;
  refused) refused_case ;;
  gnome | sway)
    for row in "${wayland_sessions[@]}"; do
      IFS='|' read -r session source sizes <<<"$row"
      # shellcheck disable=SC2086  # the names and sizes, one word each
      [ $session = "$case_name" ] && wayland_case $session "$(echo $source)" $sizes
    done
    ;;
  *) die "no case '$case_name'" ;;
esac
exit $((failures > 0))

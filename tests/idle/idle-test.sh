#!/usr/bin/env bash
# `sparks --idle` on a real session of each kind: X11 under Xvfb (the
# MIT-SCREEN-SAVER extension, input from xdotool), GNOME's compositor headless
# with two virtual monitors on a private session bus (its IdleMonitor, a key
# through its RemoteDesktop), headless sway 1.7 as an unprivileged user (KDE's
# idle protocol, input from wtype); and the start refused (bad idle times, no
# idle source). Every process it starts is ended on the way out.
#
# x11-holds: what holds it off on X11 with no desktop daemon (a client's
# suspension, xset, xdg-screensaver, mpv, org.freedesktop.ScreenSaver's
# callers, an owner of that name left alone); x11-life: input while the
# watcher was stopped, a full stderr, the display's spellings, the X server's
# end; cage: its map reports are not the user.
#
# Usage: idle-test.sh SPARKS x11|x11-holds|x11-life|gnome|sway|cage|refused
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 SPARKS x11|x11-holds|x11-life|gnome|sway|cage|refused" >&2
  exit 2
fi
sparks=$1
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/session.sh
. "$here/../lib/session.sh"
# sway will not run as root; cage runs as the same user.
[ "$case_name" = sway ] || [ "$case_name" = cage ] && session_user_unprivileged
session_make_work idle
# With the modules the front loads, and the helper clients, which the
# session's user reads from there (a clone may be private to root).
session_copy_programs "$sparks" "$(dirname "$sparks")"/sparks-{main,idle}.so "$here"/*.py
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
  [ $status -eq 0 ] || { fail "SIG$1 ended the watcher with $status"; grep -v '^sparks: status ' "$log" | tail -n 5 >&2; }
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
  grep -q "watching X11's MIT-SCREEN-SAVER screen saver for 2 s" "$log" || fail "x11: not the MIT-SCREEN-SAVER source"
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
# start_helper NAME SCRIPT IN_FD OUT_FD [ARG...]: a Python helper of the case's
# that reads requests on IN_FD and answers on OUT_FD, once it has said "ready".
start_helper() {
  local name=$1 script=$2 in_fd=$3 out_fd=$4 answer
  mkfifo "$work/$name.in" "$work/$name.out" || return 1
  exec_env python3 "$work/bin/$script" "${@:5}" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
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
  start_session_bus || return 1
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
  # The same compositor through its socket's full path is the same session.
  local name=$socket
  socket=$runtime/$name
  second_watcher_refused
  socket=$name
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
  # An application's Inhibit over org.freedesktop.ScreenSaver, which the
  # watcher serves here, holds it off until the caller dies.
  start_helper player screensaver_client.py 3 4 && ask 3 4 inhibit player Playing video ||
    fail "$session: Inhibit failed: $reply"
  "${session}_key" || fail "$session: the key was not sent"
  ended 4 0 || fail "$session: a key did not end the fourth saver"
  sleep 4
  [ "$(count "saver started")" -eq 4 ] && at_least 'held off: idle is inhibited by player ("Playing video")' 1 ||
    fail "$session: Inhibit did not hold it off"
  kill -KILL "${pids[-1]}"
  started 5 || fail "$session: no saver once the inhibitor died"
  stop_watcher TERM
  [ $failures -eq 0 ] &&
    echo "ok: $session: 5 idle periods on two monitors, a key, Shift behind another client, an inhibitor held it off 6 s, an Inhibit over the bus 4 s, SIGTERM"
}

# --- What holds the saver off on X11 with no desktop daemon, and the watcher
# leaving the session as it found it.
# ask IN_FD OUT_FD REQUEST...: one request to a helper; its answer in $reply.
reply=
ask() {
  local in=$1 out=$2
  shift 2
  echo "$*" >&"$in" && read -r -t 20 reply <&"$out" && [ "${reply%% *}" = ok ]
}
name_free() { ! has_bus_name org.freedesktop.ScreenSaver; }
x_timeout() { run_env xset q | sed -n 's/^ *timeout: *\([0-9]*\).*/\1/p'; }
# held_off SECONDS WHAT: no new saver for SECONDS, and the watcher says why.
held_off() {
  local starts
  starts=$(count "saver started")
  sleep "$1"
  [ "$(count "saver started")" -eq "$starts" ] || { echo "a saver started under $2" >&2; return 1; }
}
# key_ends N: a key ends saver N itself, with 0.
key_ends() { xdotool key a && ended "$1" 0; }

# x11_session: a private Xvfb, the session's display.
x11_session() {
  require_tools Xvfb xdotool xset
  start_xvfb || die "no Xvfb"
  export DISPLAY=$x_display
  session_env=(DISPLAY="$DISPLAY")
}

x11_holds_case() {
  require_tools mpv xdg-screensaver gdbus
  x11_session
  start_session_bus || die "x11-holds: no session bus"
  local before
  before=$(x_timeout)
  start_watcher 1 || die "x11-holds: the watcher did not start"
  grep -q '^sparks: idle: serving org.freedesktop.ScreenSaver' "$log" || fail "x11-holds: the name is not served"
  [ "$(x_timeout)" = 1 ] || fail "x11-holds: the server's timeout is $(x_timeout), not the idle time"
  started 1 || die "x11-holds: no saver after 1 s of idle"
  key_ends 1 || fail "x11-holds: a key did not end the saver"
  # A client's XScreenSaverSuspend, as players and browsers hold it.
  start_helper xclient x11_client.py 3 4 && ask 3 4 suspend || die "x11-holds: no X client"
  held_off 3 "XScreenSaverSuspend" || fail "x11-holds: XScreenSaverSuspend did not hold it off"
  at_least "held off: the X server's screen saver is suspended" 1 || fail "x11-holds: the suspension not named"
  ask 3 4 resume || fail "x11-holds: the client did not resume"
  started 2 || fail "x11-holds: no saver once the suspension ended"
  key_ends 2 || fail "x11-holds: a key did not end saver 2"
  # "xset s off", and xdg-screensaver (which on a session with no daemon does
  # the same, giving the timeout back when the window it names goes).
  run_env xset s off
  held_off 3 "xset s off" || fail "x11-holds: xset s off did not hold it off"
  at_least "held off: the X server's screen saver is off" 1 || fail "x11-holds: xset s off not named"
  run_env xset s 1
  started 3 || fail "x11-holds: no saver after xset s 1"
  key_ends 3 || fail "x11-holds: a key did not end saver 3"
  ask 3 4 window || fail "x11-holds: no window id"
  local window=${reply#ok }
  run_env xdg-screensaver suspend "$window" || fail "x11-holds: xdg-screensaver suspend failed"
  held_off 3 "xdg-screensaver suspend" || fail "x11-holds: xdg-screensaver suspend did not hold it off"
  run_env xdg-screensaver resume "$window" || fail "x11-holds: xdg-screensaver resume failed"
  started 4 || fail "x11-holds: no saver after xdg-screensaver resume"
  key_ends 4 || fail "x11-holds: a key did not end saver 4"
  # mpv playing full screen, with its own screen-saver handling.
  exec_env mpv --no-config --no-audio --fs --vo=x11 --loop=inf av://lavfi:testsrc >"$work/mpv.log" 2>&1 &
  local mpv=$!
  session_track "$mpv"
  held_off 4 "mpv playing" || fail "x11-holds: mpv did not hold it off"
  kill -TERM "$mpv"
  started 5 || fail "x11-holds: no saver after mpv ended"
  key_ends 5 || fail "x11-holds: a key did not end saver 5"
  # Over the bus: an inhibitor that dies without UnInhibit, one that
  # un-inhibits; the saver's state told as it is.
  start_helper player screensaver_client.py 5 6 && ask 5 6 inhibit player Playing video ||
    die "x11-holds: Inhibit failed: $reply"
  held_off 3 "a D-Bus inhibitor" || fail "x11-holds: Inhibit did not hold it off"
  at_least 'held off: idle is inhibited by player ("Playing video")' 1 || fail "x11-holds: the inhibitor not named"
  kill -KILL "${pids[-1]}"
  started 6 || fail "x11-holds: no saver once the inhibitor died"
  reports | grep -q "^sparks: idle: left the bus: :[0-9.]*, 1 inhibition ended$" || fail "x11-holds: the caller's leaving not seen"
  start_helper browser screensaver_client.py 7 8 || die "x11-holds: no second client"
  ask 7 8 active && [ "$reply" = "ok true" ] || fail "x11-holds: GetActive with the saver up: $reply"
  sleep 1
  ask 7 8 time && [ "${reply#ok }" -ge 1 ] || fail "x11-holds: GetActiveTime with the saver up 1 s: $reply"
  # SimulateUserActivity is the user back: the saver ends, the next comes an idle time later.
  input_at=$(now_ms)
  ask 7 8 simulate || fail "x11-holds: SimulateUserActivity failed: $reply"
  ended 6 0 || fail "x11-holds: SimulateUserActivity did not end the saver"
  idle_cycle 7 1 || fail "x11-holds: no saver after the simulated activity"
  ask 7 8 inhibit browser audio-playing && local cookie=${reply#ok } || fail "x11-holds: Inhibit failed: $reply"
  key_ends 7 || fail "x11-holds: a key did not end saver 7"
  ask 7 8 active && [ "$reply" = "ok false" ] || fail "x11-holds: GetActive with no saver: $reply"
  ask 7 8 time && [ "$reply" = "ok 0" ] || fail "x11-holds: GetActiveTime with no saver: $reply"
  held_off 2 "a second D-Bus inhibitor" || fail "x11-holds: the second Inhibit did not hold it off"
  ask 7 8 uninhibit "$cookie" || fail "x11-holds: UnInhibit failed: $reply"
  started 8 || fail "x11-holds: no saver after UnInhibit"
  ask 7 8 changes && [ "$reply" = "ok false true false true" ] || fail "x11-holds: ActiveChanged: $reply"
  stop_watcher TERM
  [ "$(x_timeout)" = "$before" ] || fail "x11-holds: the server's timeout left at $(x_timeout), not $before"
  # A desktop's daemon that owns the name keeps it; the watcher works on.
  start_helper desktop screensaver_client.py 3 4 --own || die "x11-holds: no stand-in owner"
  ask 3 4 owner && local owner=${reply#ok }
  start_watcher 1 || die "x11-holds: the watcher did not start beside the owner"
  grep -q "^sparks: idle: org.freedesktop.ScreenSaver is another program's: left to it" "$log" ||
    fail "x11-holds: the owner not left alone: $(grep ScreenSaver "$log")"
  started 1 || fail "x11-holds: no saver beside the owner"
  ask 3 4 owner && [ "${reply#ok }" = "$owner" ] || fail "x11-holds: the name changed hands: $reply"
  stop_watcher TERM
  # One that comes after the watcher and waits in the bus's queue for the name is given it.
  exec 3>&- 4<&-
  wait_for 10 "the stand-in gone from the bus" name_free || fail "x11-holds: the stand-in kept the name"
  start_watcher 1 || die "x11-holds: the watcher did not start again"
  grep -q '^sparks: idle: serving org.freedesktop.ScreenSaver' "$log" || fail "x11-holds: the name not served once free"
  start_helper late screensaver_client.py 3 4 --own || fail "x11-holds: a daemon started after the watcher never got the name"
  at_least "org.freedesktop.ScreenSaver handed to the program that asked for it" 1 || fail "x11-holds: the hand-over not said"
  stop_watcher TERM
  [ $failures -eq 0 ] && echo "ok: x11-holds: XScreenSaverSuspend, xset s off, xdg-screensaver, mpv, an Inhibit whose caller died, one un-inhibited held it off; SimulateUserActivity, GetActive(Time), ActiveChanged; the timeout put back; an owner of the name left alone, one that came later given it"
}

# full_stderr: with a stderr nobody reads (a full pipe), `sparks --idle 1
# --status` still starts its saver, and SIGTERM still ends it, with 0.
full_stderr() {
  run_env python3 - "$sparks" <<'PY'
import os, subprocess, sys, time
read, write = os.pipe()
os.set_blocking(write, False)
try:
    while True:
        os.write(write, b"x" * 4096)
except BlockingIOError:
    pass
watcher = subprocess.Popen([sys.argv[1], "--idle", "1", "--status"], stderr=write)
def saver():
    return subprocess.run(["pgrep", "-P", str(watcher.pid)], capture_output=True).returncode == 0
end = time.time() + 30
while not saver() and time.time() < end:
    time.sleep(0.1)
ok = saver()
watcher.terminate()
try:
    status = watcher.wait(5)
except subprocess.TimeoutExpired:
    watcher.kill()
    status = "none: SIGTERM did not end it"
print("full stderr: saver %s, ended with %s" % ("started" if ok else "never started", status))
sys.exit(0 if ok and status == 0 else 1)
PY
}

# --- X11: input while the watcher was stopped, stderr nobody reads, the
# display's spellings, the display going away.
x11_life_case() {
  x11_session
  start_watcher 2 || die "x11-life: the watcher did not start"
  started 1 || die "x11-life: no saver"
  # A key while the watcher is stopped ends the saver (itself); once the
  # watcher runs again, the idle time counts from that key.
  kill -STOP "$watcher"
  xdotool key a
  sleep 3
  kill -CONT "$watcher"
  ended 1 0 || fail "x11-life: the saver's end during the stop not seen"
  wait_for 3 "a saver after the stop" at_least "saver started" 2 || fail "x11-life: no saver after a key during the stop"
  saver_running || started 2 || fail "x11-life: no second saver"
  # A small pointer move during the stop, which the saver does not end on:
  # the watcher ends it once it runs again.
  kill -STOP "$watcher"
  xdotool mousemove_relative 3 3
  sleep 3
  kill -CONT "$watcher"
  wait_for 2 "the saver ended after the stop" at_least "saver ended" 2 || fail "x11-life: a move during the stop not seen"
  # Every spelling of the display is the same session.
  local spelling
  for spelling in "$DISPLAY.0" "unix$DISPLAY" "unix$DISPLAY.0"; do
    session_env[0]=DISPLAY=$spelling
    second_watcher_refused
  done
  session_env[0]=DISPLAY=$DISPLAY
  stop_watcher TERM
  full_stderr || fail "x11-life: with a full stderr"
  # The X server gone: said once, status 1, the lock removed.
  if start_xvfb 320x240x24; then
    local server=${pids[-1]} private=${x_display#:}
    session_env=(DISPLAY="$x_display")
    start_watcher 5 || fail "x11-life: no watcher on :$private"
    local lock=$runtime/sparks-idle-x11-$private.lock
    [ -e "$lock" ] || fail "x11-life: no lock $lock"
    kill -TERM "$server"
    wait "$watcher"
    local status=$?
    [ $status -eq 1 ] || fail "x11-life: the X server's end gave status $status"
    [ "$(grep -c 'the X display went away' "$log")" -eq 1 ] || fail "x11-life: $(grep -c 'the X display went away' "$log") messages"
    [ ! -e "$lock" ] || fail "x11-life: the lock was left behind"
  else
    fail "x11-life: the private X server did not start"
  fi
  [ $failures -eq 0 ] && echo "ok: x11-life: a key and a move while stopped, the spellings of the display, a full stderr, the X server's end"
}

# --- cage, which reports the user back whenever a window maps.
cage_case() {
  require_tools cage
  session_env=(WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1)
  exec_env cage -- sleep 120 >"$work/cage.log" 2>&1 &
  session_track "$!"
  wait_for 60 "cage's socket" has_new_socket "" || die "cage: no socket: $(tail -3 "$work/cage.log")"
  socket=$(new_socket "")
  session_env=()
  start_watcher 2 || die "cage: the watcher did not start"
  started 1 || die "cage: no saver after 2 s of idle"
  # No input at all: the saver's own map is not the user; it stays.
  sleep 5
  [ "$(count "saver started")" -eq 1 ] && [ "$(count "saver ended")" -eq 0 ] ||
    fail "cage: a start-stop loop: $(count "saver started") starts, $(count "saver ended") ends in 5 s"
  local name=$socket
  socket=$runtime/$name
  second_watcher_refused
  socket=$name
  stop_watcher TERM
  full_stderr || fail "cage: with a full stderr"
  [ $failures -eq 0 ] && echo "ok: cage: one saver, left up with no input ($(count "taken as the saver's own") map report taken as its own), the socket's path is the same session, a full stderr"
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
  # Nothing is read after the seconds: what follows is named, status 2.
  local extra
  for extra in --bogus /S; do
    out=$(env -i PATH=/usr/bin:/bin "$sparks" --idle 5 "$extra" 2>&1)
    status=$?
    [ $status -eq 2 ] && grep -q "^sparks: --idle takes nothing after the seconds, not '$extra'" <<<"$out" ||
      fail "--idle 5 $extra: status $status, '$out'"
  done
  [ $failures -eq 0 ] && echo "ok: refused: 8 bad idle times, a missing one and 2 arguments after it with 2, no idle source with 1"
}

case $case_name in
  x11) x11_case ;;
  x11-holds) x11_holds_case ;;
  x11-life) x11_life_case ;;
  cage) cage_case ;;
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

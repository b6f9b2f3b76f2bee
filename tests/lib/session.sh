# The pieces the session harnesses share (tests/wayland, tests/idle,
# tests/win32), sourced by them: a work folder with a runtime folder, a user
# that may run compositors, the programs run in a clean environment, a
# private session bus, X server and compositors started and tracked, waits
# that say what they waited for, screenshots and processor time. Whatever is
# started here is ended on the way out (session_cleanup, on EXIT).
#
# Variables it keeps: work, runtime (folders), user and as_user (who runs the
# session's programs), pids (what cleanup ends), session_env (what every
# program run in the session gets besides the basics), socket and swaysock
# (the Wayland display and sway's command socket, once there is one),
# compositor_pid, failures.
# shellcheck shell=bash

failures=0
pids=()
session_env=()
session_end_hooks=()
socket=
swaysock=
work=
session_made_work=
runtime=
user=$(id -un)
as_user=()
session_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# fail WHAT: one check failed; the harness goes on and ends non-zero.
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# die WHAT: a step the rest depends on failed.
die() { echo "FAIL: $*" >&2; exit 1; }

# require_tools TOOL...: each is on PATH, or the harness ends saying which is not.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || die "$tool is not installed (scripts/deps.sh installs it)"
  done
}

# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds;
# says what it waited for when it gives up.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || { echo "timed out after ${seconds}s waiting for $what" >&2; return 1; }
    sleep 0.1
  done
}

# session_track PID...: ended by cleanup, if still running.
session_track() { pids+=("$@"); }
# session_on_end COMMAND...: run by cleanup before the tracked processes go.
session_on_end() { session_end_hooks+=("$(printf '%q ' "$@")"); }

# session_running PID: alive and not a zombie (our children stay ones until waited for).
session_running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
# session_displays: the X displays whose lock file a process of the session
# holds (tracked, or carrying the session's mark), as "NUMBER PID" lines.
# mutter holds two for its Xwayland, and leaves both, sockets too, when it
# is killed.
session_x_displays=""
session_displays() {
  local lock holder number
  for lock in /tmp/.X*-lock; do
    [ -f "$lock" ] || continue
    holder=$(tr -dc '0-9' <"$lock")
    [ -n "$holder" ] || continue
    number=${lock#/tmp/.X}
    number=${number%-lock}
    if printf '%s\n' "${pids[@]}" | grep -qx "$holder" ||
      { [ -n "$session_made_work" ] && grep -qzxF "HOME=$session_made_work" "/proc/$holder/environ"; }; then
      echo "$number $holder"
    fi
  done 2>/dev/null
}
# Runs the hooks, kills what was tracked, then ends everything that carries
# the session's mark (HOME=$work: what a compositor starts leaves its process
# group but keeps the environment), and removes the work folder and
# what its X servers left of their displays.
session_cleanup() {
  local hook pid left displays number holder
  displays="$session_x_displays$(session_displays)"
  {
    for hook in "${session_end_hooks[@]}"; do eval "$hook"; done
    # Asked first: an X server killed outright leaves its display's lock file
    # and socket in /tmp, on which a later weston run as another user crashes.
    for pid in "${pids[@]}"; do kill -TERM "$pid"; done
    for _ in $(seq 30); do
      left=0
      for pid in "${pids[@]}"; do session_running "$pid" && left=1; done
      [ $left -eq 0 ] && break
      sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid"; done
    wait
  } 2>/dev/null
  if [ -n "$session_made_work" ]; then
    "$session_lib/../../scripts/end-marked.sh" "HOME=$session_made_work"
    rm -rf "$session_made_work"
  fi
  # What an X server of the session left of its displays, once it is gone.
  while read -r number holder; do
    [ -n "$number" ] && ! session_running "$holder" || continue
    rm -f "/tmp/.X$number-lock" "/tmp/.X11-unix/X$number"
  done <<<"$displays"
}
trap session_cleanup EXIT

# session_user_unprivileged: the session's programs run as sparks-wayland
# when this runs as root (sway will not run as root).
session_user_unprivileged() {
  [ "$(id -u)" -eq 0 ] || return 0
  user=sparks-wayland
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user" ||
    die "cannot create the user $user"
  as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups --)
}

# session_make_work NAME: $work (HOME of everything run in the session) and
# its $runtime (XDG_RUNTIME_DIR), owned by $user.
session_make_work() {
  work=$(mktemp -d "/tmp/sparks-$1.XXXXXX") || die "no temporary folder"
  session_made_work=$work
  chmod 0755 "$work"
  runtime="$work/runtime"
  mkdir -m 0700 "$runtime" && chown "$user" "$runtime" "$work" || die "cannot prepare $runtime"
}

# session_copy_programs FILE...: copies into $work/bin, which the session's
# user can reach where the build tree (a clone under /root) may not be.
session_copy_programs() {
  mkdir -p "$work/bin" && cp "$@" "$work/bin/" || die "cannot copy the programs"
}

# run_env COMMAND...: runs it as the session's user in a clean environment:
# no display to fall back on but the session's own.
session_basics() {
  basics=(PATH=/usr/local/bin:/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$runtime" LC_ALL=C.UTF-8)
  [ -n "$socket" ] && basics+=(WAYLAND_DISPLAY="$socket")
  [ -n "$swaysock" ] && basics+=(SWAYSOCK="$swaysock")
}
run_env() {
  local basics
  session_basics
  "${as_user[@]}" env -i "${basics[@]}" "${session_env[@]}" "$@"
}
# exec_env COMMAND...: the same, put in the caller's place: in the background
# its $! is the program's own.
exec_env() {
  local basics
  session_basics
  exec "${as_user[@]}" env -i "${basics[@]}" "${session_env[@]}" "$@"
}

# start_session_bus: a private session bus, given to the session's programs.
start_session_bus() {
  local address
  address=$("${as_user[@]}" dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/bus.pid") ||
    { echo "the session bus (dbus-daemon) did not start" >&2; return 1; }
  session_track "$(cat "$work/bus.pid")"
  session_env+=(DBUS_SESSION_BUS_ADDRESS="$address")
}
# bus_call ARGUMENTS...: gdbus call on the session's bus.
bus_call() { run_env gdbus call --session "$@"; }
# has_bus_name NAME: someone owns NAME on the session's bus.
has_bus_name() {
  bus_call --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# start_xvfb [WxHxD]: a private X server; its display in $x_display.
start_xvfb() {
  local fifo="$work/xvfb.display" number=
  rm -f "$fifo" && mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 "${1:-1280x720x24}" -nolisten tcp -noreset 3>"$fifo" 2>"$work/xvfb.log" &
  session_track "$!"
  read -r -t 20 number <"$fifo" || true
  [ -n "$number" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; return 1; }
  x_display=":$number"
}

wayland_sockets() { ls "$runtime" | grep -x 'wayland-[0-9]*' | sort; }
new_socket() { wayland_sockets | grep -vxF -f <(printf '%s\n' "$@") | head -n1; }
has_new_socket() { [ -n "$(new_socket "$@")" ]; }
active_outputs() { run_env swaymsg -t get_outputs -r 2>/dev/null | grep -c '"active": true' || true; }
has_active_outputs() { [ "$(active_outputs)" -ge "$1" ]; }

# start_sway LOG CONFIG OUTPUTS [VARIABLE=value...]: a software-rendered sway
# with those in its environment (the backend: WLR_BACKENDS=headless or
# wayland, with WAYLAND_DISPLAY the outer compositor's), as the session's
# user; once it shows OUTPUTS active outputs, $socket and $swaysock are its
# own and $compositor_pid is it.
start_sway() {
  local log=$1 config=$2 outputs=$3 before
  shift 3
  before=$(wayland_sockets)
  "${as_user[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$runtime" \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "$@" sway -c "$config" >"$log" 2>&1 &
  compositor_pid=$!
  session_track "$compositor_pid"
  # sway names its sockets itself.
  wait_for 60 "sway's socket" has_new_socket "$before" || { cat "$log" >&2; return 1; }
  socket=$(new_socket "$before")
  wait_for 60 "sway's command socket" test -S "$runtime/sway-ipc.$(id -u "$user").$compositor_pid.sock" ||
    { cat "$log" >&2; return 1; }
  swaysock="$runtime/sway-ipc.$(id -u "$user").$compositor_pid.sock"
  wait_for 60 "sway's $outputs outputs" has_active_outputs "$outputs"
}

# start_weston LOG ARGUMENTS...: headless Weston (pixman) on the socket
# wayland-weston, as the session's user.
start_weston() {
  local log=$1
  shift
  socket=
  swaysock=
  exec_env weston --backend=headless-backend.so --use-pixman --socket=wayland-weston "$@" >"$log" 2>&1 &
  compositor_pid=$!
  session_track "$compositor_pid"
  wait_for 60 "weston's socket" test -S "$runtime/wayland-weston" || { tail -n 20 "$log" >&2; return 1; }
  socket=wayland-weston
}

# start_mutter LOG ARGUMENTS...: GNOME's compositor headless on the session's
# bus (start_session_bus first), once its idle monitor answers.
start_mutter() {
  local log=$1 before
  shift
  before=$(wayland_sockets)
  session_env+=(GSETTINGS_BACKEND=memory)
  exec_env mutter --headless --wayland "$@" >"$log" 2>&1 &
  compositor_pid=$!
  session_track "$compositor_pid"
  wait_for 60 "mutter's socket" has_new_socket "$before" || { cat "$log" >&2; return 1; }
  wait_for 60 "mutter's idle monitor" has_bus_name org.gnome.Mutter.IdleMonitor || return 1
  socket=$(new_socket "$before")
  # Its X displays, for cleanup to remove should it be killed before then.
  session_x_displays+="$(session_displays)"$'\n'
}

# Screenshots. shot_x11 FILE: the X display's root window, as xwd.
shot_x11() { xwd -root -silent >"$1"; }
# shot_sway OUTPUT FILE: one of sway's outputs, as PPM.
shot_sway() { run_env grim -t ppm -o "$1" "$2"; }
# shot_weston: Weston's screen; prints the PNG's path.
shot_weston() {
  local shot
  rm -rf "$work/shots"
  mkdir "$work/shots" && chown "$user" "$work/shots" || return 1
  # weston-screenshooter writes wayland-screenshot-*.png into its working folder.
  (cd "$work/shots" && run_env weston-screenshooter) >/dev/null 2>&1 || return 1
  shot=$(ls "$work"/shots/*.png 2>/dev/null | head -n1)
  [ -n "$shot" ] && echo "$shot"
}

# cpu_ticks PID: the processor time PID has used (user and system, every
# thread), in clock ticks; fails, printing nothing, when PID is gone.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) && [ -n "$stat" ] || return 1
  # The fields after the command's name, which may hold spaces.
  awk '{print $12 + $13}' <<<"${stat##*) }"
}
# cpu_ticks_over PID SECONDS: the ticks PID uses over SECONDS; fails when PID
# is not running at the start or the end of the span.
cpu_ticks_over() {
  local before after
  before=$(cpu_ticks "$1") || return 1
  sleep "$2"
  after=$(cpu_ticks "$1") || return 1
  echo $((after - before))
}

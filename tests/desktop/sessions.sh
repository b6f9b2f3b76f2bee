# Desktops for the desktop tests and bench/compositor-memory.sh, sourced:
# private session and system buses, and one of headless gnome-shell, mutter,
# kwin_wayland, sway or Weston on them, run as an unprivileged user (sway
# refuses root) in a folder of the caller's. Everything started carries
# HOME=$work, which end_session ends.
#
# The caller sets `work` (a fresh folder of its own) and then calls
# prepare_session, which sets `runtime`, `as_user` and makes $work/bin.

# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || { echo "timed out after ${seconds}s waiting for $what" >&2; return 1; }
    sleep 0.1
  done
}

prepare_session() {
  session_user=sparks-wayland
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    id "$session_user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$session_user" ||
      { echo "cannot create the user $session_user" >&2; return 1; }
    as_user=(setpriv --reuid="$session_user" --regid="$(id -g "$session_user")" --init-groups --)
  else
    session_user=$(id -un)
  fi
  chmod 0755 "$work"
  runtime="$work/runtime"
  mkdir -m 0700 "$runtime" && mkdir -p "$work/bin" "$work/config" && chown "$session_user" "$runtime" "$work" "$work/config" ||
    { echo "cannot prepare $runtime" >&2; return 1; }
  session_env=()
  pids=()
}

end_session() {
  local pid
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/end-marked.sh" "HOME=$work"
  pids=()
}

# What every program of the session gets; the same put in the caller's place
# (in the background its $! is the program's own).
run_env() {
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$work/config" \
    LC_ALL=C.UTF-8 "${session_env[@]}" "$@"
}
exec_env() {
  exec "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$work/config" LC_ALL=C.UTF-8 "${session_env[@]}" "$@"
}

# Buses that start no services of their own (the machine's would bring a
# dozen daemons); the system bus is the one gnome-shell asks for logind,
# accounts and the display manager, none of which answer.
start_buses() {
  local kind
  for kind in session system; do
    cat >"$work/$kind-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$kind</type>
  <listen>unix:path=$work/$kind-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
CONF
    run_env dbus-daemon --config-file="$work/$kind-bus.conf" --nofork >"$work/$kind-bus.log" 2>&1 &
    pids+=("$!")
  done
  wait_for 20 "the buses" test -S "$work/session-bus" -a -S "$work/system-bus" || return 1
  session_env+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/session-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system-bus")
}

bus_call() { run_env gdbus call --session "$@"; }
has_name() {
  bus_call --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}
has_socket() { test -S "$runtime/$1"; }
shell_property=(--dest org.gnome.Shell --object-path /org/gnome/Shell --method org.freedesktop.DBus.Properties)
overview_is() { bus_call "${shell_property[@]}.Get" org.gnome.Shell OverviewActive 2>/dev/null | grep -q "$1"; }
overview_left() {
  overview_is false && return 0
  bus_call "${shell_property[@]}.Set" org.gnome.Shell OverviewActive "<false>" >/dev/null 2>&1
  return 1
}

# The desktop's background, where one can be set, for the screenshots.
desktop_background=204080

# start_desktop KIND "WIDTHxHEIGHT..." [SCALE]: KIND gnome-shell, mutter,
# kwin, sway or weston with an output of each size, side by side from the
# left (KWin: all of the first size; Weston: the first alone). Sets
# compositor_pid, socket and the session's WAYLAND_DISPLAY.
start_desktop() {
  local kind=$1 scale=${3:-1} i
  local sizes=($2)
  local count=${#sizes[@]} size=${sizes[0]}
  local width=${size%x*} height=${size#*x}
  socket=wayland-test
  start_buses || { echo "the private buses did not start" >&2; return 1; }
  case $kind in
    gnome-shell | mutter)
      # Settings from a key file: a plain background, no blanking or locking of its own.
      mkdir -p "$work/config/glib-2.0/settings"
      cat >"$work/config/glib-2.0/settings/keyfile" <<KEYS
[org/gnome/desktop/background]
picture-options='none'
primary-color='#$desktop_background'
color-shading-type='solid'
[org/gnome/desktop/session]
idle-delay=uint32 0
[org/gnome/desktop/screensaver]
lock-enabled=false
KEYS
      chown -R "$session_user" "$work/config"
      local monitors=()
      for size in "${sizes[@]}"; do monitors+=(--virtual-monitor "$size"); done
      local program=(mutter)
      [ "$kind" = gnome-shell ] && program=(gnome-shell --no-x11)
      session_env+=(GSETTINGS_BACKEND=keyfile XDG_SESSION_TYPE=wayland)
      exec_env "${program[@]}" --headless --wayland --wayland-display="$socket" "${monitors[@]}" \
        >"$work/compositor.log" 2>&1 &
      compositor_pid=$!
      pids+=("$compositor_pid")
      wait_for 60 "$kind's socket" has_socket "$socket" || return 1
      wait_for 60 "$kind's idle monitor" has_name org.gnome.Mutter.IdleMonitor || return 1
      if [ "$kind" = gnome-shell ]; then
        wait_for 60 "the shell's screenshots" has_name org.gnome.Shell.Screenshot || return 1
        # The shell starts in its overview, where a new window is a thumbnail: out of it, as a user
        # who logs in and works would be.
        wait_for 60 "the shell's start" grep -q 'GNOME Shell started at' "$work/compositor.log" || return 1
        wait_for 5 "the shell's overview" overview_is true
        wait_for 30 "the shell out of its overview" overview_left || return 1
      fi
      ;;
    kwin)
      # A copy, as the packaged file's capability (cap_sys_resource) is refused where the
      # machine's bounding set lacks it; the copy carries none.
      cp /usr/bin/kwin_wayland "$work/bin/kwin_wayland" || return 1
      session_env+=(KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES='*.debug=false')
      exec_env "$work/bin/kwin_wayland" --virtual --no-lockscreen --no-global-shortcuts --no-kactivities \
        --socket "$socket" --width "$width" --height "$height" --output-count "$count" --scale "$scale" \
        >"$work/compositor.log" 2>&1 &
      compositor_pid=$!
      pids+=("$compositor_pid")
      wait_for 60 "KWin's socket" has_socket "$socket" || return 1
      wait_for 60 "KWin's screenshots" has_name org.kde.KWin || return 1
      ;;
    sway)
      {
        echo "output * bg #$desktop_background solid_color"
        local x=0
        for ((i = 1; i <= count; i++)); do
          echo "output HEADLESS-$i resolution ${sizes[i - 1]} position $x 0 scale $scale"
          x=$((x + ${sizes[i - 1]%x*}))
        done
      } >"$work/sway.conf"
      local env_before=("${session_env[@]}")
      session_env+=(WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS="$count")
      exec_env sway -c "$work/sway.conf" >"$work/compositor.log" 2>&1 &
      compositor_pid=$!
      pids+=("$compositor_pid")
      session_env=("${env_before[@]}")
      wait_for 60 "sway's socket" sh -c "ls '$runtime' | grep -qx 'wayland-[0-9]*'" || return 1
      socket=$(ls "$runtime" | grep -x 'wayland-[0-9]*' | head -n1)
      ;;
    weston)
      printf '[core]\nidle-time=0\n[shell]\nbackground-color=0xff%s\n' "$desktop_background" >"$work/weston.ini"
      exec_env weston --backend=headless-backend.so --use-pixman --width="$width" --height="$height" \
        --socket="$socket" --config="$work/weston.ini" >"$work/compositor.log" 2>&1 &
      compositor_pid=$!
      pids+=("$compositor_pid")
      wait_for 60 "weston's socket" has_socket "$socket" || return 1
      ;;
    *) echo "no desktop '$kind'" >&2; return 2 ;;
  esac
  session_env+=(WAYLAND_DISPLAY="$socket")
}

# The resident memory of a process, in MB (0 once it is gone).
rss_mb() { awk '/^VmRSS:/ {print int($2 / 1024); found = 1} END {if (!found) print 0}' "/proc/$1/status" 2>/dev/null || echo 0; }

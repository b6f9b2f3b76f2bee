# Desktops for the desktop tests and bench/compositor-memory.sh, on top of
# the session harnesses' library (tests/lib/session.sh, sourced here):
# private session and system buses that start no services, and one of
# headless gnome-shell, mutter, kwin_wayland, sway or Weston on them, run as
# the session's unprivileged user. What it starts is ended with the session.
# shellcheck shell=bash

# shellcheck source=../lib/session.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/session.sh"

# The desktop's background, where one can be set, for the screenshots.
desktop_background=204080

# Buses with no services of their own (the machine's would start a dozen
# daemons for gnome-shell); the system bus is where gnome-shell asks for
# logind, accounts and the display manager, none of which answer here.
start_private_buses() {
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
    exec_env dbus-daemon --config-file="$work/$kind-bus.conf" --nofork >"$work/$kind-bus.log" 2>&1 &
    session_track "$!"
  done
  wait_for 20 "the private buses" test -S "$work/session-bus" -a -S "$work/system-bus" || return 1
  session_env+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/session-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system-bus")
}

shell_property=(--dest org.gnome.Shell --object-path /org/gnome/Shell --method org.freedesktop.DBus.Properties)
overview_is() { bus_call "${shell_property[@]}.Get" org.gnome.Shell OverviewActive 2>/dev/null | grep -q "$1"; }
overview_left() {
  overview_is false && return 0
  bus_call "${shell_property[@]}.Set" org.gnome.Shell OverviewActive "<false>" >/dev/null 2>&1
  return 1
}

# start_desktop KIND "WIDTHxHEIGHT..." [SCALE]: KIND gnome-shell, mutter,
# kwin, sway or weston with an output of each size, side by side from the
# left (KWin: all of the first size; Weston: the first alone), its log in
# $work/compositor.log. Sets compositor_pid and socket.
start_desktop() {
  local kind=$1 scale=${3:-1} i
  local sizes=($2)
  local count=${#sizes[@]} size=${sizes[0]}
  local log="$work/compositor.log"
  mkdir -p "$work/bin" "$work/config" && chown "$user" "$work/config" || return 1
  session_env+=(XDG_CONFIG_HOME="$work/config")
  start_private_buses || { echo "the private buses did not start" >&2; return 1; }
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
[org/gnome/shell]
welcome-dialog-last-shown-version='999'
KEYS
      # Without a display manager (on a system bus of logind's) the shell has no lock screen, and
      # says so once per user in a banner over everything, full-screen windows too: said before.
      mkdir -p "$work/.local/share/gnome-shell" && touch "$work/.local/share/gnome-shell/lock-warning-shown"
      chown -R "$user" "$work/config" "$work/.local"
      local monitors=()
      for size in "${sizes[@]}"; do monitors+=(--virtual-monitor "$size"); done
      local program=(mutter)
      [ "$kind" = gnome-shell ] && program=(gnome-shell --no-x11)
      session_env+=(GSETTINGS_BACKEND=keyfile XDG_SESSION_TYPE=wayland)
      exec_env "${program[@]}" --headless --wayland --wayland-display=wayland-desktop "${monitors[@]}" >"$log" 2>&1 &
      compositor_pid=$!
      session_track "$compositor_pid"
      wait_for 60 "$kind's socket" test -S "$runtime/wayland-desktop" || return 1
      wait_for 60 "$kind's idle monitor" has_bus_name org.gnome.Mutter.IdleMonitor || return 1
      if [ "$kind" = gnome-shell ]; then
        wait_for 60 "the shell's start" grep -q 'GNOME Shell started at' "$log" || return 1
        # The shell starts in its overview, where a new window is a thumbnail: out of it, as a
        # user who logs in and works would be.
        wait_for 5 "the shell's overview" overview_is true
        wait_for 30 "the shell out of its overview" overview_left || return 1
      fi
      socket=wayland-desktop
      ;;
    kwin)
      # A copy, as the packaged file's capability (cap_sys_resource) is refused where the
      # machine's bounding set lacks it; the copy carries none.
      cp "$(command -v kwin_wayland)" "$work/bin/kwin_wayland" || return 1
      session_env+=(KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
        QT_LOGGING_RULES='*.debug=false')
      exec_env "$work/bin/kwin_wayland" --virtual --no-lockscreen --no-global-shortcuts --no-kactivities \
        --socket wayland-desktop --width "${size%x*}" --height "${size#*x}" --output-count "$count" \
        --scale "$scale" >"$log" 2>&1 &
      compositor_pid=$!
      session_track "$compositor_pid"
      wait_for 60 "KWin's socket" test -S "$runtime/wayland-desktop" || return 1
      wait_for 60 "KWin on the bus" has_bus_name org.kde.KWin || return 1
      socket=wayland-desktop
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
      start_sway "$log" "$work/sway.conf" "$count" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$count" || return 1
      ;;
    weston)
      printf '[core]\nidle-time=0\n[shell]\nbackground-color=0xff%s\n' "$desktop_background" >"$work/weston.ini"
      start_weston "$log" --width="${size%x*}" --height="${size#*x}" --config="$work/weston.ini" || return 1
      ;;
    *) echo "no desktop '$kind'" >&2; return 2 ;;
  esac
}

# rss_mb PID: its resident memory in MB less the pages of files it maps (RssAnon
# and RssShmem: what a leak grows, and what the kernel cannot take back under
# another program's pressure); 0 once it is gone.
rss_mb() {
  awk '/^Rss(Anon|Shmem):/ {kb += $2; found = 1} END {print found ? int(kb / 1024) : 0}' "/proc/$1/status" 2>/dev/null ||
    echo 0
}

#!/usr/bin/env bash
# Installs, with apt-get, what this Debian 12 machine lacks for the purposes
# named, so that running the saver once does not fetch the Windows tool chain.
# Needs root when anything is missing.
#
# Usage: scripts/deps.sh [GROUP...]      no group: run test package windows
#   run      build the saver and run it (on a private Xvfb where there is no display)
#   test     the unit and integration tests and the checks of scripts/test.sh
#   package  the Debian package, its checks and XScreenSaver's daemon running it
#   windows  the Windows build and its tests under Wine
#   bench    what bench/ drives besides the tests' tools (no test uses it)
set -euo pipefail

run=(
  cmake g++ make pkg-config python3
  libx11-dev libgl-dev libglx-mesa0 libgl1-mesa-dri libglu1-mesa-dev freeglut3-dev libxkbcommon-dev libgtk-3-dev
  # The run without a display: a private server with a session bus of its own, the screenshot, the key press.
  xvfb xauth x11-utils x11-apps xdotool dbus-daemon
  # The about dialog opens its pages through the desktop's handler.
  xdg-utils
  # Full screen over every monitor (Xinerama's monitor list), the X connection checked before GL work.
  libxinerama-dev libx11-xcb-dev libxcb1-dev
  # The display's refresh (RandR) and whether the monitor is on (DPMS, in libXext).
  libxrandr-dev libxext-dev
  # The Wayland layer (protocol code generated with wayland-scanner).
  libwayland-dev libwayland-bin wayland-protocols libegl-dev libegl-mesa0
  # sparks --idle: KDE's idle protocol's file, X11's idle time (the session bus through GLib, as GTK brings).
  plasma-wayland-protocols libxss-dev
  # The icons made from packaging/sparks.xpm: the PNGs (ImageMagick), the Windows icon (icoutils).
  imagemagick icoutils
)
test=(
  googletest libgtest-dev libbenchmark-dev libxtst-dev libxfixes-dev locales x11-xserver-utils
  # The format and static checks.
  clang-format clang-tidy
  # The window managers the all-monitor test runs under: those of Debian's desktops (Xfce, MATE, GNOME
  # Flashback, KDE's X11 session) and the common light ones; marco reads MATE's settings schemas.
  xfwm4 marco mate-settings-daemon-common metacity kwin-x11 openbox icewm fluxbox i3-wm
  # The Wayland tests on headless sway and Weston.
  sway swaybg grim wtype weston
  # bench/wayland-fps.sh: the same saver natively and through the compositor's XWayland (sway, weston, kwin).
  xwayland
  # A session bus started on demand (dbus-launch): the about dialog must not start one.
  dbus-x11
  # sparks --idle under GNOME's compositor, headless, on a bus of its own, with
  # a remote-desktop keyboard driven from Python (GLib's gdbus for the rest).
  mutter dbus-daemon python3-gi libglib2.0-bin
  # The desktop tests (tests/desktop/): headless gnome-shell and KWin (kwin-wayland, also for touches
  # and a fractional scale; screenshots read with GdkPixbuf, KWin's fake input from
  # plasma-wayland-protocols), another client's window.
  # GNOME's touches are placed through a screen cast, which needs a PipeWire daemon.
  gnome-shell kwin-wayland gir1.2-gdkpixbuf-2.0 plasma-wayland-protocols weston pipewire
  # What must hold sparks --idle off, as users meet it: a player (mpv), xdg-screensaver (xdg-utils),
  # xset; and cage, the kiosk compositor that reports a window's map as the user back.
  mpv xdg-utils x11-xserver-utils cage
)
package=(
  # cpack -G DEB, checking what it installs, XScreenSaver's daemon.
  dpkg-dev file desktop-file-utils libxml2-utils groff-base passwd util-linux procps xscreensaver
  # Debian's policy checker on the package, the man page's lint (mandoc -Tlint),
  # readelf for the hardening of its ELF files.
  lintian mandoc binutils
  # MATE's saver menu and the library its daemon reads it with, to see that it lists Sparks.
  mate-screensaver-common gir1.2-matemenu-2.0 python3-gi
)
bench=(
  # bench/wayland-fps.sh --compositor mutter|kwin: GNOME's compositor, and kwin, in a session bus of their own.
  mutter dbus-daemon
  # bench/compositor-memory.sh: the compositors (the test group's) and its control client.
  weston
)
windows=(
  # GoogleTest is built from Debian's sources for the Windows test programs.
  googletest
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
  # The Windows installer (CPack's NSIS generator runs makensis).
  nsis
)

[ $# -gt 0 ] || set -- run test package windows
packages=()
for group in "$@"; do
  case "$group" in
    run) packages+=("${run[@]}") ;;
    test) packages+=("${test[@]}") ;;
    package) packages+=("${package[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    bench) packages+=("${run[@]}" "${test[@]}" "${bench[@]}") ;;
    *) echo "deps: no group '$group' (run, test, package, windows, bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "deps: these packages are missing; run as root (or with sudo) to install them" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null

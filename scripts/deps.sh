#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the program and its tests need
# and this Debian 12 machine does not have yet. Needs root when anything is
# missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config python3
  libx11-dev libxtst-dev libxfixes-dev libgl-dev libglx-mesa0 libgl1-mesa-dri libglu1-mesa-dev freeglut3-dev libgtk-3-dev
  googletest libgtest-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool locales
  # The package and its host: cpack -G DEB, checking what it installs, XScreenSaver's daemon.
  dpkg-dev file desktop-file-utils libxml2-utils groff-base passwd util-linux procps xscreensaver
  libxkbcommon-dev x11-apps x11-xserver-utils xdg-utils
  # Full screen over every monitor: Xinerama's monitor list; the window managers the test runs under
  # (icewm spans monitors on request, openbox does not).
  libxinerama-dev icewm openbox
  # The Wayland layer (protocol code generated with wayland-scanner) and its tests on headless sway and Weston.
  libwayland-dev libwayland-bin wayland-protocols libegl-dev libegl-mesa0 sway swaybg grim wtype weston
  # Checking the X connection before GL work (Xlib's xcb side).
  libx11-xcb-dev libxcb1-dev
  # A session bus started on demand (dbus-launch): the about dialog must not start one.
  dbus-x11
  # The Windows build and its tests under Wine.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
  # The Windows installer (CPack's NSIS generator runs makensis).
  nsis
)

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

#!/usr/bin/env bash
# The Debian package: builds it with CPack from a configured and built tree,
# checks its name, metadata and contents, unpacks it into a temporary root,
# and runs the program from its installed path: its own checks, the host and
# preview integration tests (each on a private Xvfb), and XScreenSaver's
# daemon starting and stopping it.
# Usage: check-package.sh [build folder, default build]
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd) || exit 1
fail() { echo "package: FAIL: $*" >&2; exit 1; }
say() { echo "package: $*"; }

[ -f "$build/CPackConfig.cmake" ] || fail "$build is not a configured build tree"
work=$(mktemp -d /tmp/sparks-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"   # the daemon test's unprivileged user runs the program from here

# The package's name carries the program's own version.
version=$("$build/sparks" --version | sed -n 's/^sparks //p')
[ -n "$version" ] || fail "the built program tells no version"
arch=$(dpkg --print-architecture)
name="sparks_${version}_${arch}.deb"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$work/cpack/$name"
[ -f "$deb" ] || fail "cpack made no $name: $(ls "$work/cpack")"
say "built $name"

# Metadata.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = sparks ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = x11 ] || fail "Section: $(field Section)"
[ "$(field Recommends)" = "xscreensaver | xsecurelock, xdg-utils" ] || fail "Recommends: $(field Recommends)"
depends=$(field Depends)
for library in libc6 libstdc++6 libx11-6 libxinerama1 libgtk-3-0 libglu1 libglut libglx0 libwayland-client0 libwayland-egl1 libegl1 \
  libxkbcommon0; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library (shlibdeps): $depends"
done
say "metadata: $(dpkg-deb -I "$deb" | grep -cE '^ [A-Z]') fields; Depends: $depends"

# Contents.
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/sparks ./usr/share/man/man6/sparks.6 ./usr/share/xscreensaver/config/sparks.xml \
            ./usr/share/applications/screensavers/sparks.desktop ./usr/share/icons/hicolor/32x32/apps/sparks.png \
            ./usr/share/sparks/help.html ./usr/share/sparks/index.html; do
  grep -qE " $path\$" <<<"$contents" || fail "the package lacks $path"
done
grep -qE ' \./usr/libexec/xscreensaver/sparks -> \.\./\.\./bin/sparks$' <<<"$contents" ||
  fail "the package lacks the link usr/libexec/xscreensaver/sparks -> ../../bin/sparks"
if grep -q '/usr/share/doc/sparks/.*\.html' <<<"$contents"; then fail "help pages still under usr/share/doc"; fi
say "contents: $(wc -l <<<"$contents") entries"

# Unpacked, the files are what they claim to be.
root="$work/root"
dpkg -x "$deb" "$root" || fail "dpkg -x"
chmod 755 "$root"
file -b "$root/usr/bin/sparks" | grep -q 'ELF.*, stripped' || fail "the program is not stripped: $(file -b "$root/usr/bin/sparks")"
file -b "$root/usr/share/icons/hicolor/32x32/apps/sparks.png" | grep -q '^PNG image data, 32 x 32' ||
  fail "the icon: $(file -b "$root/usr/share/icons/hicolor/32x32/apps/sparks.png")"
# Categories=Screensaver; alone draws a hint (no main menu category): by design.
desktop-file-validate "$root/usr/share/applications/screensavers/sparks.desktop" >"$work/desktop.log" 2>&1 ||
  fail "the .desktop entry: $(cat "$work/desktop.log")"
xmllint --noout "$root/usr/share/xscreensaver/config/sparks.xml" || fail "the XScreenSaver settings file"
warnings=$(groff -man -Tutf8 -ww -z "$root/usr/share/man/man6/sparks.6" 2>&1)
[ -z "$warnings" ] || fail "the man page: $warnings"
groff -man -Tutf8 -P-cbou "$root/usr/share/man/man6/sparks.6" 2>/dev/null | grep -q XSCREENSAVER_WINDOW ||
  fail "the man page does not render"

# The installed program, also reached through XScreenSaver's folder, finds the
# pages installed with it.
for program in "$root/usr/bin/sparks" "$root/usr/libexec/xscreensaver/sparks"; do
  [ "$("$program" --version)" = "sparks $version" ] || fail "$program --version"
  help=$("$program" --help | sed -n 's/^Help: //p')
  [ "$help" = "file://$root/usr/share/sparks/help.html" ] || fail "$program --help names the help page $help"
done
say "the installed program runs and finds its pages in $root/usr/share/sparks"

SPARKS_BINARY="$root/usr/bin/sparks" ctest --test-dir "$build" -R '^(host|preview)\.' -j"$(nproc)" --output-on-failure \
  >"$work/ctest.log" 2>&1 || { cat "$work/ctest.log" >&2; fail "the integration tests of the installed program"; }
say "installed program: $(grep -E 'tests passed' "$work/ctest.log")"

scripts/with-xvfb.sh tests/package/xscreensaver-daemon.sh "$root" "$build/tests/x11/program/window_colours" ||
  fail "XScreenSaver's daemon with the installed program"
say "PASS"

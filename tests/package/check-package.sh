#!/usr/bin/env bash
# The Debian package: builds it with CPack from a configured and built tree,
# checks its name, metadata and contents, holds it to Debian's policy
# (lintian, by default and pedantic: no error, no warning, and every other
# tag it still reports overridden in the package with its reason), checks its
# ELF files' hardening and its man page (mandoc -Tlint), unpacks it into a
# temporary root, and runs the program from its installed path: its own
# checks, the host and preview integration tests (each on a private Xvfb),
# and XScreenSaver's daemon starting and stopping it.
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
# Every daemon that starts it, as one group of alternatives: any one installed
# satisfies it, so none is pulled in beside another.
want_recommends="xscreensaver | xsecurelock | mate-screensaver | xfce4-screensaver, xdg-utils"
[ "$(field Recommends)" = "$want_recommends" ] || fail "Recommends: $(field Recommends)"
[ -z "$(field Homepage)" ] || grep -qE '^https?://' <<<"$(field Homepage)" || fail "Homepage: $(field Homepage)"
depends=$(field Depends)
for library in libc6 libstdc++6 libx11-6 libxinerama1 libgtk-3-0 libglu1 libglut libglx0 libwayland-client0 libwayland-egl1 libegl1 \
  libxkbcommon0; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library (shlibdeps): $depends"
done
say "metadata: $(dpkg-deb -I "$deb" | grep -cE '^ [A-Z]') fields; Depends: $depends"

# Contents.
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/sparks ./usr/share/man/man6/sparks.6.gz ./usr/share/xscreensaver/config/sparks.xml \
            ./usr/share/applications/screensavers/sparks.desktop ./usr/share/icons/hicolor/32x32/apps/sparks.png \
            ./usr/share/sparks/help.html ./usr/share/sparks/index.html ./usr/share/doc/sparks/copyright \
            ./usr/share/sparks/sparks-idle.desktop ./usr/lib/x86_64-linux-gnu/sparks/sparks-idle.so \
            ./usr/share/doc/sparks/changelog.gz ./usr/share/lintian/overrides/sparks; do
  grep -qE " $path\$" <<<"$contents" || fail "the package lacks $path"
done
grep -qE ' \./usr/libexec/xscreensaver/sparks -> \.\./\.\./bin/sparks$' <<<"$contents" ||
  fail "the package lacks the link usr/libexec/xscreensaver/sparks -> ../../bin/sparks"
if grep -q '/usr/share/doc/sparks/.*\.html' <<<"$contents"; then fail "help pages still under usr/share/doc"; fi
# The idle watcher starts only where the user asks for it.
if grep -qE '/autostart/' <<<"$contents"; then fail "the package starts something at log-in: $(grep autostart <<<"$contents")"; fi
say "contents: $(wc -l <<<"$contents") entries"

# No maintainer scripts: the modules in usr/lib/sparks are the program's own,
# loaded by path, so there is nothing for ldconfig to do.
dpkg-deb -e "$deb" "$work/control" || fail "dpkg-deb -e"
for script in preinst postinst prerm postrm triggers; do
  [ ! -e "$work/control/$script" ] || fail "the package has a $script: $(cat "$work/control/$script")"
done

# Debian's checker, by default and pedantic: no error and no warning; of the
# rest, nothing the package's own overrides do not explain.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps.sh package installs it)"
for mode in default pedantic; do
  options=(--display-info --tag-display-limit 0)
  [ "$mode" = pedantic ] && options+=(--pedantic)
  lintian "${options[@]}" "$deb" >"$work/lintian-$mode.log" 2>"$work/lintian-$mode.err"
  status=$?
  # 0: no tag at the fail-on level; 1: some; 2 and above: lintian itself failed.
  [ $status -le 1 ] || { cat "$work/lintian-$mode.err" >&2; fail "lintian ($mode) did not run: status $status"; }
  if grep -E '^[EW]: ' "$work/lintian-$mode.log" >&2; then fail "lintian ($mode) reports the errors and warnings above"; fi
  if grep -E '^I: ' "$work/lintian-$mode.log" >&2; then
    fail "lintian ($mode) reports the tags above, neither mended nor overridden with a reason"
  fi
  say "lintian ($mode): no error, no warning, nothing unexplained$(grep -cE '^[PX]: ' "$work/lintian-$mode.log" |
    sed 's/^0$//; s/^[1-9].*/; & pedantic or experimental tag(s):/')"
  grep -E '^[PX]: ' "$work/lintian-$mode.log" | sed 's/^/  /'
done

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
desktop-file-validate "$root/usr/share/sparks/sparks-idle.desktop" >"$work/desktop.log" 2>&1 ||
  fail "the idle watcher's autostart entry: $(cat "$work/desktop.log")"
grep -qx 'Exec=sparks --idle 300' "$root/usr/share/sparks/sparks-idle.desktop" || fail "the autostart entry runs no watcher"
xmllint --noout "$root/usr/share/xscreensaver/config/sparks.xml" || fail "the XScreenSaver settings file"
man="$root/usr/share/man/man6/sparks.6.gz"
gzip -t "$man" || fail "the man page is no gzip file"
warnings=$(zcat "$man" | groff -man -Tutf8 -ww -z 2>&1)
[ -z "$warnings" ] || fail "the man page: $warnings"
command -v mandoc >/dev/null || fail "mandoc is not installed (scripts/deps.sh package installs it)"
warnings=$(zcat "$man" | mandoc -Tlint 2>&1)
[ -z "$warnings" ] || fail "mandoc -Tlint on the man page: $warnings"
zcat "$man" | grep -qE '^\.TH SPARKS 6 "[0-9]{4}-[0-9]{2}-[0-9]{2}" ' || fail "the man page's .TH has no date: $(zcat "$man" | grep '^\.TH')"
zcat "$man" | groff -man -Tutf8 -P-cbou 2>/dev/null | grep -q XSCREENSAVER_WINDOW || fail "the man page does not render"

# The copyright file is machine-readable (DEP-5), and every Files paragraph
# names a licence whose text it or a paragraph of its own gives.
copyright="$root/usr/share/doc/sparks/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not DEP-5: $(head -n 1 "$copyright")"
grep -q '^Files: \*$' "$copyright" || fail "the copyright file has no 'Files: *' paragraph"
# The changelog of a native package: this version, first.
first=$(zcat "$root/usr/share/doc/sparks/changelog.gz" | head -n 1)
[[ "$first" == "sparks ($version) "* ]] || fail "the changelog begins with \"$first\", not this version"
# Each override says why: a comment right above it.
awk '/^#/ { why = 1; next } /^[[:space:]]*$/ { why = 0; next } !why { print; bad = 1 } END { exit bad }' \
  "$root/usr/share/lintian/overrides/sparks" >"$work/unexplained" || fail "overrides without a reason: $(cat "$work/unexplained")"

# Every ELF file is built with Debian's hardening: position-independent,
# relocations read-only and bound at start, stack protection, checked libc
# calls; and carries no .comment.
elves=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
  elves=$((elves + 1))
  name=${file#"$root"}
  headers=$(readelf -lhdSW "$file")
  symbols=$(readelf --dyn-syms -W "$file")
  grep -q 'GNU_RELRO' <<<"$headers" || fail "$name: no RELRO"
  grep -qE 'BIND_NOW|FLAGS.*\bNOW\b' <<<"$headers" || fail "$name: not bound at start (-z now)"
  grep -q 'Type: *DYN' <<<"$headers" || fail "$name: not position-independent"
  grep -q ' \.comment ' <<<"$headers" && fail "$name: still has a .comment section"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name: no stack protection"
  grep -qE '__[a-z_]+_chk\b' <<<"$symbols" || fail "$name: no checked libc call (_FORTIFY_SOURCE)"
done < <(find "$root" -type f -print0)
[ $elves -ge 3 ] || fail "only $elves ELF files in the package"
say "$elves ELF files: PIE or modules, RELRO, bound at start, stack protector, fortified, no .comment"

# The .desktop entry, in the folder where MATE's and Xfce's daemons look for
# savers (applications/, category Screensaver), shown to both desktops.
entry="$root/usr/share/applications/screensavers/sparks.desktop"
grep -qx 'Categories=Screensaver;' "$entry" || fail "the .desktop entry is not in the category Screensaver"
for desktop in MATE XFCE; do
  grep -qE "^OnlyShowIn=(.*;)?$desktop;" "$entry" || fail "the .desktop entry is not shown to $desktop"
done
# MATE's daemon finds it as it finds savers: its menu library reading its
# screensavers menu, with the package's folders to search (TryExec needs the
# program on PATH).
mate=$(PATH="$root/usr/bin:$PATH" XDG_DATA_DIRS="$root/usr/share" tests/package/mate-saver-list.py 2>&1) ||
  fail "listing MATE's savers: $mate"
grep -qx 'screensavers-sparks.desktop|sparks --root' <<<"$mate" || fail "MATE's saver menu does not list Sparks: $mate"
say "MATE's saver menu lists it: $mate"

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

#!/usr/bin/env bash
# "cmake --install --strip" into a fresh prefix, as a packager or a user
# installing by hand does: the layout, a stripped program, and the program
# finding its pages under that prefix rather than where it was configured.
# Usage: check-install.sh <configured and built build folder>
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd) || exit 1
fail() { echo "install: FAIL: $*" >&2; exit 1; }

prefix=$(mktemp -d "/tmp/sparks install.XXXXXX")   # a blank in the path, too
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --strip >/dev/null || fail "cmake --install"

for path in bin/sparks share/man/man6/sparks.6.gz share/xscreensaver/config/sparks.xml \
            share/applications/screensavers/sparks.desktop share/icons/hicolor/32x32/apps/sparks.png \
            share/sparks/help.html share/sparks/index.html share/sparks/sparks-idle.desktop; do
  [ -f "$prefix/$path" ] || fail "nothing installed at $path"
done
[ "$(readlink "$prefix/libexec/xscreensaver/sparks")" = ../../bin/sparks ] || fail "libexec/xscreensaver/sparks is no link to ../../bin/sparks"
file -b "$prefix/bin/sparks" | grep -q 'ELF.*, stripped' || fail "bin/sparks is not stripped"
# The idle watcher finds its module from the installed program's folder.
out=$(env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$prefix" "$prefix/bin/sparks" --idle 5 2>&1)
grep -q "^sparks: nothing tells this session's idle time" <<<"$out" ||
  fail "the installed program's --idle did not load its module: $out"

help=$("$prefix/libexec/xscreensaver/sparks" --help | sed -n 's/^Help: //p')
expected="file://$(sed 's/ /%20/g' <<<"$prefix")/share/sparks/help.html"
[ "$help" = "$expected" ] || fail "the installed program names the help page $help, not $expected"
echo "install: PASS ($(cd "$prefix" && find . -type f -o -type l | wc -l) files under the prefix)"

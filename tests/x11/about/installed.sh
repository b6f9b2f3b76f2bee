#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the about dialog's start-up
# cases against the installed program, which must find its dialog module where
# the install put it. Usage: installed.sh CMAKE BUILD-DIR ABOUT-TESTS
set -u
cmake=$1 build=$2 tests=$3
prefix=$(mktemp -d /tmp/sparks-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
if ! "$cmake" --install "$build" --prefix "$prefix" >/dev/null; then
  echo "installed.sh: the install into $prefix failed" >&2
  exit 1
fi
program=$(find "$prefix" -type f -name sparks -perm -u+x | head -n 1)
module=$(find "$prefix" -type f -name sparks-dialog-gtk.so | head -n 1)
if [ -z "$program" ] || [ -z "$module" ]; then
  echo "installed.sh: the install holds no program or no dialog module" >&2
  find "$prefix" -type f >&2
  exit 1
fi
if [ "$(dirname "$program")" = "$(dirname "$module")" ]; then
  echo "installed.sh: the module was installed beside the program, not in its own folder" >&2
  exit 1
fi
exec "$(dirname "$0")/../../../scripts/with-xvfb.sh" "$tests" "$program" --gtest_filter='CommandLines/AboutDialogStart.*'

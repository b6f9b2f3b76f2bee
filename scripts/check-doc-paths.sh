#!/usr/bin/env bash
# Every path docs/architecture.md names in backticks exists in the tree, so
# the map stays true as files move. A name counts as a path when it has a
# slash; it may be written from the top of the tree or from one of its
# top-level folders (`posix/FrameClock.cpp` in a paragraph on platform/), and
# without its extension (`shell/Screensaver`). Left aside: the switches (/S),
# placeholders (<name>), the build trees (build*/) and the user's files (~/).
set -uo pipefail
cd "$(dirname "$0")/.."
doc=docs/architecture.md
[ -f "$doc" ] || { echo "check-doc-paths: $doc is missing" >&2; exit 1; }

exists() {
  local p=${1%/} top
  compgen -G "$p" >/dev/null || compgen -G "$p.*" >/dev/null && return 0
  for top in */; do
    compgen -G "$top$p" >/dev/null || compgen -G "$top$p.*" >/dev/null && return 0
  done
  return 1
}

status=0
while read -r name; do
  case $name in
    */*) ;;
    *) continue ;;
  esac
  case $name in
    /* | ~* | build* | *'<'* | *' '* | *'://'* | *=*) continue ;;
  esac
  if ! exists "$name"; then
    echo "check-doc-paths: $doc names \`$name\`, which does not exist" >&2
    status=1
  fi
done < <(grep -o '`[^`]*`' "$doc" | tr -d '`' | sort -u)
exit $status

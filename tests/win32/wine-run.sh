#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix that WINEPREFIX names (the
# tests' own, made by make-prefix.sh), without Wine's debug chatter and with
# the Mono and Gecko installers kept out. With --own-session first, any Wine
# session of the prefix is ended before and after, so that the program's
# session belongs to this display.
# Usage: wine-run.sh [--own-session] PROGRAM [ARGUMENTS...]
set -u
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX is not set" >&2
  exit 2
fi
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ "${1:-}" = "--own-session" ]; then
  shift
  wineserver -k >/dev/null 2>&1
  wine "$@"
  status=$?
  wineserver -k >/dev/null 2>&1
  exit $status
fi
exec wine "$@"

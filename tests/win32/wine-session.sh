#!/usr/bin/env bash
# Starts or ends the Wine session of the prefix that WINEPREFIX names. A
# started session stays up between programs, so each program starts in a
# fraction of a second instead of waiting for Wine's services again.
# Usage: wine-session.sh start|stop
set -u
: "${WINEPREFIX:?wine-session.sh: WINEPREFIX is not set}"
export WINEPREFIX
case ${1:-} in
start)
  # The server keeps running after this script: its output must not hold the
  # caller's pipes open.
  wineserver -k >/dev/null 2>&1
  wineserver -p </dev/null >/dev/null 2>&1 || { echo "wine-session: wineserver did not start" >&2; exit 1; }
  # Wine's services start with the first program and stay: start them here,
  # where they hold no test's output open.
  WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1 || { echo "wine-session: Wine does not run" >&2; exit 1; }
  echo "Wine session up for $WINEPREFIX"
  ;;
stop)
  wineserver -k >/dev/null 2>&1
  echo "Wine session ended"
  ;;
*)
  echo "usage: wine-session.sh start|stop" >&2
  exit 2
  ;;
esac

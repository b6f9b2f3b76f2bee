#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own and stops the server after.
# Usage: with-xvfb.sh [-s WxHxD] command args...
set -u
geometry=1280x720x24
if [ "${1:-}" = "-s" ]; then geometry=$2; shift 2; fi

fifo=$(mktemp -u /tmp/sparks-xvfb.XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset +extension GLX 3>"$fifo" 2>/dev/null &
server=$!
display=""
read -r -t 20 display <"$fifo" || true
rm -f "$fifo"
if [ -z "$display" ]; then
  echo "with-xvfb: Xvfb did not start" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
DISPLAY=":$display" "$@"

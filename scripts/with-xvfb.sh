#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own and stops the server after.
# Usage: with-xvfb.sh [-s WxHxD] [--no-glx] command args...
#   --no-glx  a server without the GLX extension, as some remote and minimal
#             X servers are
set -u
geometry=1280x720x24
glx=+extension
while [ $# -gt 0 ]; do
  case "$1" in
    -s) geometry=$2; shift 2 ;;
    --no-glx) glx=-extension; shift ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: with-xvfb.sh [-s WxHxD] [--no-glx] command args..." >&2
  exit 2
fi

fifo=$(mktemp -u /tmp/sparks-xvfb.XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset "$glx" GLX 3>"$fifo" 2>/dev/null &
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

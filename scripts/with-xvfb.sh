#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own, with a private session
# bus and runtime folder, and ends everything the command started after it,
# whatever its outcome.
# Usage: with-xvfb.sh [-s WxHxD] [--no-glx] command args...
#   --no-glx  a server without the GLX extension, as some remote and minimal
#             X servers are
#
# Window managers and GTK programs start helpers that leave the command's
# process group (a session bus started on demand, the accessibility bus,
# KWin's waiters for bus names) and, with no bus of their own, find the one an
# earlier run left for the same display number. So the run gets its own bus
# (DBUS_SESSION_BUS_ADDRESS) and runtime folder (XDG_RUNTIME_DIR, where the
# accessibility bus lives), and every process is marked by an environment
# variable naming the run: at the end every process that carries it is
# ended, wherever it went, then the server.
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

here=$(cd "$(dirname "$0")" && pwd)
run=$(mktemp -d /tmp/sparks-xvfb.XXXXXX) || { echo "with-xvfb: cannot make a folder in /tmp" >&2; exit 1; }
server=""

end_run() {
  "$here/end-marked.sh" "SPARKS_XVFB_RUN=$run"
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$run"
}
trap end_run EXIT
trap 'exit 143' TERM
trap 'exit 129' HUP

mkfifo "$run/display" "$run/address"
Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset "$glx" GLX 3>"$run/display" 2>/dev/null &
server=$!
display=""
read -r -t 20 display <"$run/display" || true
if [ -z "$display" ]; then
  echo "with-xvfb: Xvfb did not start" >&2
  exit 1
fi

export SPARKS_XVFB_RUN=$run
mkdir -m 700 "$run/runtime"
export XDG_RUNTIME_DIR=$run/runtime
export DISPLAY=":$display"
# The bus, marked like everything else; it says its address once it listens.
dbus-daemon --session --nofork --nosyslog --address="unix:path=$run/bus" --print-address=4 4>"$run/address" 2>/dev/null &
address=""
read -r -t 20 address <"$run/address" || true
if [ -z "$address" ]; then
  echo "with-xvfb: the session bus (dbus-daemon) did not start" >&2
  exit 1
fi
export DBUS_SESSION_BUS_ADDRESS=$address
# In the foreground: a background job would start with SIGINT ignored.
"$@"

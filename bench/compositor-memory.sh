#!/usr/bin/env bash
# The compositor's memory while the saver draws, against a control client on
# the same compositor: for each compositor named (default: mutter gnome-shell
# sway weston kwin), a fresh headless session with one 1024x768 output runs
# native Wayland `sparks /S` for SECONDS (default 60), then another runs the
# control (weston-simple-egl -f: full screen, a frame each refresh, buffers
# with alpha). Prints the compositor's resident memory at the start (3 s in)
# and the end, and its growth, less the pages of files it maps (which the
# kernel takes back when memory is short, so that a busy machine would show
# them shrinking). A compositor past 3 GB is ended there (its
# growth is then over the seconds shown), so that the machine lives.
#
# Usage: bench/compositor-memory.sh [--seconds N] SPARKS [COMPOSITOR...]
set -uo pipefail
seconds=60
if [ "${1:-}" = --seconds ]; then
  seconds=$2
  shift 2
fi
[ $# -ge 1 ] || { echo "usage: $0 [--seconds N] SPARKS [COMPOSITOR...]" >&2; exit 2; }
sparks_built=$(realpath "$1")
shift
[ $# -gt 0 ] || set -- mutter gnome-shell sway weston kwin
limit_mb=3000
here=$(cd "$(dirname "$0")" && pwd)
for tool in dbus-daemon weston-simple-egl setpriv; do
  command -v $tool >/dev/null || { echo "$tool is not installed (scripts/deps.sh bench installs it)" >&2; exit 1; }
done

# measure COMPOSITOR CLIENT: one session of its own, ended with the subshell; prints the row.
measure() (
  kind=$1
  client=$2
  # shellcheck source=../tests/desktop/sessions.sh
  . "$here/../tests/desktop/sessions.sh"
  session_user_unprivileged
  session_make_work memory
  session_copy_programs "$sparks_built" "$(dirname "$sparks_built")/sparks-main.so"
  start_desktop "$kind" 1024x768 || die "$kind: the compositor did not start: $(tail -3 "$work/compositor.log")"
  case $client in
    saver) exec_env "$work/bin/sparks" /S --status 2>"$work/client.err" & ;;
    control) exec_env weston-simple-egl -f >/dev/null 2>"$work/client.err" & ;;
  esac
  client_pid=$!
  session_track "$client_pid"
  sleep 3
  start=$(rss_mb "$compositor_pid")
  peak=$start elapsed=0 note=""
  while [ $elapsed -lt "$seconds" ]; do
    sleep 2
    elapsed=$((elapsed + 2))
    kill -0 "$client_pid" 2>/dev/null || { note="the client ended at ${elapsed}s"; break; }
    now=$(rss_mb "$compositor_pid")
    [ "$now" -eq 0 ] && { note="the compositor ended at ${elapsed}s"; break; }
    [ "$now" -gt "$peak" ] && peak=$now
    [ "$now" -gt $limit_mb ] && { note="ended past ${limit_mb} MB at ${elapsed}s"; break; }
  done
  end=$(rss_mb "$compositor_pid")
  [ "$end" -eq 0 ] && end=$peak
  [ "$client" = saver ] && note="$note $(grep -m1 -o 'buffers [A-Z0-9]*' "$work/client.err")"
  printf '%-12s %-8s %8s %8s %8s %6ss  %s\n' "$kind" "$client" "$start" "$end" "$((end - start))" "$elapsed" "$note"
)

printf '%-12s %-8s %8s %8s %8s %7s  %s\n' compositor client "start MB" "end MB" growth time note
for kind in "$@"; do
  for client in saver control; do
    measure "$kind" "$client" || echo "$kind $client: not measured" >&2
  done
done

#!/usr/bin/env bash
# Ends every process whose environment holds ENTRY exactly (NAME=VALUE), the
# mark a test run gives everything it starts: helpers that left its process
# group or session (daemons, buses, a compositor's clients) carry it too.
# Asks them to end, then kills what is left after 5 s. The caller, which
# holds the mark in its variables only, is not among them.
# Usage: end-marked.sh NAME=VALUE
set -u
[ $# -eq 1 ] && [ "${1#*=}" != "$1" ] || { echo "usage: end-marked.sh NAME=VALUE" >&2; exit 2; }
entry=$1
unset "${entry%%=*}"

marked() {
  grep -lzxF -- "$entry" /proc/[0-9]*/environ 2>/dev/null | sed -n 's#^/proc/\([0-9]*\)/environ$#\1#p' |
    grep -vx -e $$ -e "$PPID"
}

pids=$(marked)
[ -z "$pids" ] && exit 0
# shellcheck disable=SC2086  # one word a process
kill -TERM $pids 2>/dev/null
for _ in $(seq 50); do
  pids=$(marked)
  [ -z "$pids" ] && exit 0
  sleep 0.1
done
# shellcheck disable=SC2086
kill -KILL $pids 2>/dev/null
exit 0

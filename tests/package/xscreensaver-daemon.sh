#!/usr/bin/env bash
# The installed Sparks as a saver of Debian's XScreenSaver daemon, on the X
# display in $DISPLAY (run it under scripts/with-xvfb.sh). The
# daemon will not run savers as root, so as root it runs as an unprivileged
# user of its own, created when missing. Its ~/.xscreensaver names the
# installed "sparks --root" as the one saver; "xscreensaver-command -activate"
# must start it drawing in the daemon's window, and "-deactivate" must end it
# within a second, with status 0.
# Usage: xscreensaver-daemon.sh <root the package was unpacked into> <window_colours tool>
set -uo pipefail
root=$1
colours=$2
saver="$root/usr/libexec/xscreensaver/sparks"
fail() { echo "xscreensaver-daemon: FAIL: $*" >&2; [ -n "${log:-}" ] && [ -f "$log" ] && sed 's/^/  daemon: /' "$log" >&2; exit 1; }
say() { echo "xscreensaver-daemon: $*"; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

[ -x "$saver" ] || fail "no installed saver at $saver"
[ -x "$colours" ] || fail "no window_colours tool at $colours"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY"
command -v xscreensaver >/dev/null || fail "xscreensaver is not installed (scripts/deps.sh installs it)"

home=$(mktemp -d /tmp/sparks-saver-home.XXXXXX)
log="$home/daemon.log"
if [ "$(id -u)" -eq 0 ]; then
  user=sparks-saver
  if ! id -u "$user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
      fail "cannot create the user $user"
  fi
  as_user() {
    setpriv --reuid="$user" --regid="$user" --clear-groups \
      env -i PATH=/usr/bin:/bin HOME="$home" USER="$user" LOGNAME="$user" DISPLAY="$DISPLAY" "$@"
  }
else
  user=$(id -un)
  as_user() { env HOME="$home" "$@"; }
fi

# One saver, no fading, no lock, no power saving.
cat >"$home/.xscreensaver" <<CONF
mode: one
selected: 0
lock: False
splash: False
fade: False
unfade: False
dpmsEnabled: False
programs: $saver --root \n
CONF
chown -R "$user" "$home"

daemon=""
cleanup() {
  as_user xscreensaver-command -exit >/dev/null 2>&1
  [ -n "$daemon" ] && { kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null; }
  rm -rf "$home"
}
trap cleanup EXIT

as_user xscreensaver --no-splash --verbose >"$log" 2>&1 &
daemon=$!
for _ in $(seq 100); do
  as_user xscreensaver-command -time >/dev/null 2>&1 && break
  kill -0 "$daemon" 2>/dev/null || fail "the daemon ended at start"
  sleep 0.1
done
as_user xscreensaver-command -time >/dev/null 2>&1 || fail "the daemon did not answer"
say "daemon running as $user"

as_user xscreensaver-command -activate >/dev/null || fail "xscreensaver-command -activate"
# The daemon runs its savers from xscreensaver-gfx, which it starts on -activate.
pid=""
for _ in $(seq 100); do
  gfx=$(pgrep -n -u "$user" -f "^xscreensaver-gfx ")
  [ -n "$gfx" ] && pid=$(pgrep -P "$gfx" -x sparks | head -n 1)
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || fail "-activate started no sparks"
window=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
[ -n "$window" ] || fail "sparks (pid $pid) was given no XSCREENSAVER_WINDOW"
say "sparks started (pid $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline")) in the daemon's window $window"

lit=0
distinct=0
for _ in $(seq 100); do
  read -r lit distinct < <("$colours" "$window")
  [ "${distinct:-0}" -ge 5 ] && break
  sleep 0.1
done
[ "${distinct:-0}" -ge 5 ] || fail "nothing drawn in the daemon's window (lit $lit, colours $distinct)"
say "the daemon's window shows $lit lit pixels in $distinct colours"

# The process is done once it is gone, or a zombie nobody has reaped yet.
# Its state and exit code, fields 3 and 52 of /proc/<pid>/stat (after the
# parenthesised name); "gone 0" once it is reaped.
state() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || { echo "gone 0"; return; }
  set -- ${stat##*) }
  echo "$1 ${50}"
}
started=$(now_ms)
as_user xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate"
ended=""
for _ in $(seq 300); do
  read -r run exitcode < <(state)
  if [ "$run" = gone ] || [ "$run" = Z ]; then ended=$(now_ms); break; fi
  sleep 0.01
done
[ -n "$ended" ] || fail "sparks still runs 3 s after -deactivate"
took=$((ended - started))
[ "$took" -le 1000 ] || fail "sparks took $took ms to end after -deactivate"
if [ "$run" = Z ]; then
  [ "$exitcode" -eq 0 ] || fail "sparks ended with wait status $exitcode"
  say "-deactivate ended sparks in $took ms, status 0"
else
  say "-deactivate ended sparks in $took ms (reaped by the daemon)"
fi
say "PASS"

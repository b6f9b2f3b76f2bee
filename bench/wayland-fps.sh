#!/usr/bin/env bash
# The saver drawing natively on sway against the same program through sway's
# XWayland, paired: the two alternate on one headless sway (pixman renderer),
# each run measured the same way, and the compositor's CPU time (sway, and
# Xwayland for the X11 runs) taken over the same window.
# Usage: bench/wayland-fps.sh [--outputs 1|2] [--env NAME=VALUE]... SPARKS [PAIRS] [SECONDS]
#   (as root or a user). One 1920x1080 output by default; --outputs 2 adds a
#   second beside it. --env passes a setting to the native runs only.
# Prints one line per run, each pair's native/XWayland particle ratio, and the
# medians. The level-of-detail controller steers the particle count to hold
# 24 frames per second, so the count a side reaches is its strength; the frame
# rate is the saver's own status line (fps,level,particles), averaged over the
# run's second half, and the count is that half's median.
set -uo pipefail
outputs=1
native_env=()
while [ $# -gt 0 ]; do
  case $1 in
    --outputs) outputs=$2; shift 2 ;;
    --env) native_env+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--outputs 1|2] [--env NAME=VALUE]... SPARKS [PAIRS] [SECONDS]" >&2; exit 2; }
sparks=$(realpath "$1")
pairs=${2:-5}
seconds=${3:-20}
user=sparks-wayland
die() { echo "wayland-fps: $*" >&2; exit 1; }
for tool in sway swaymsg setpriv python3; do command -v "$tool" >/dev/null || die "$tool is not installed"; done

if [ "$(id -u)" -eq 0 ]; then
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user" || die "no user"
  as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups --)
else
  user=$(id -un)
  as_user=()
fi
work=$(mktemp -d /tmp/sparks-wayland-fps.XXXXXX) || die "no temporary folder"
chmod 0755 "$work"
runtime="$work/runtime"
mkdir -m 0700 "$runtime" && chown "$user" "$runtime" "$work" || die "cannot prepare $runtime"
# The user may not reach the build tree (a clone under /root): it runs a copy,
# with the program proper that its front loads from beside it.
cp "$sparks" "$work/sparks" || die "cannot copy the program"
if [ -e "$(dirname "$sparks")/sparks-main.so" ]; then
  cp "$(dirname "$sparks")/sparks-main.so" "$work/" || die "cannot copy the program"
fi
sparks="$work/sparks"
pids=()
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"' EXIT

case $outputs in 1 | 2) ;; *) die "--outputs is 1 or 2" ;; esac
{
  echo "output HEADLESS-1 resolution 1920x1080 position 0 0 bg #204080 solid_color"
  [ "$outputs" -eq 2 ] && echo "output HEADLESS-2 resolution 1920x1080 position 1920 0 bg #204080 solid_color"
  echo "xwayland force"
} >"$work/sway.conf"
"${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
  WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS="$outputs" sway -c "$work/sway.conf" \
  >"$work/sway.log" 2>&1 &
sway_pid=$!
pids+=("$sway_pid")
for _ in $(seq 600); do ls "$runtime" | grep -qx 'wayland-[0-9]*' && break; sleep 0.1; done
socket=$(ls "$runtime" | grep -x 'wayland-[0-9]*' | head -n1)
[ -n "$socket" ] || die "sway did not start: $(tail -3 "$work/sway.log")"
# sway starts Xwayland at once ("force"); its display is on its command line.
# Ours is the one whose environment names our runtime folder (the user may
# run other compositors' at the same time).
xwayland_pid() {
  local p
  for p in $(pgrep -u "$user" -x Xwayland); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$runtime" && { echo "$p"; return; }
  done
}
for _ in $(seq 600); do [ -n "$(xwayland_pid)" ] && break; sleep 0.1; done
xw=$(xwayland_pid)
display=$([ -n "$xw" ] && tr '\0' ' ' <"/proc/$xw/cmdline" | grep -o ' :[0-9]*' | head -n1 | tr -d ' ')
[ -n "$display" ] || die "no XWayland display for this sway"

cpu_ticks() {   # user + system clock ticks of the processes given
  local total=0 p
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] || continue
    total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat")))
  done
  echo "$total"
}

run_once() {   # run_once wayland|x11: prints "fps particles sway_cpu% xwayland_cpu% saver_cpu%"
  local kind=$1 log="$work/run.err" extra=()
  [ "$kind" = wayland ] && extra=("${native_env[@]}")
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
    DISPLAY="$display" SPARKS_PLATFORM="$kind" "${extra[@]}" "$sparks" /S --status 2>"$log" &
  local saver=$!
  local xw
  xw=$(xwayland_pid)
  local hz
  hz=$(getconf CLK_TCK)
  # The first half settles (start-up, the controller finding its level).
  sleep $((seconds / 2))
  local lines_before sway_before xw_before saver_before start end
  lines_before=$(wc -l <"$log")
  sway_before=$(cpu_ticks "$sway_pid")
  xw_before=$(cpu_ticks $xw)
  saver_before=$(cpu_ticks "$saver")
  start=$(date +%s%N)
  sleep $((seconds - seconds / 2))
  end=$(date +%s%N)
  local sway_after xw_after saver_after
  sway_after=$(cpu_ticks "$sway_pid")
  xw_after=$(cpu_ticks $xw)
  saver_after=$(cpu_ticks "$saver")
  kill -TERM "$saver"
  wait "$saver"
  # Both layers echo the status line to stderr with --status.
  python3 - "$log" "$lines_before" "$((sway_after - sway_before))" "$((xw_after - xw_before))" \
    "$(((end - start) / 1000000))" "$hz" "$((saver_after - saver_before))" <<'PY'
import sys
log, skip, sway, xw, ms, hz, saver = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7])
lines = [l.split()[-1].split(",") for l in open(log).read().splitlines()[skip:] if l.startswith("sparks: status ")]
fps = [float(l[0]) for l in lines if len(l) == 3]
count = [float(l[2]) for l in lines if len(l) == 3]
mean = sum(fps) / len(fps) if fps else float("nan")
particles = sorted(count)[len(count) // 2] if count else float("nan")
seconds = ms / 1000
print(f"{mean:.1f} {particles:.0f} {100 * sway / hz / seconds:.0f} {100 * xw / hz / seconds:.0f} {100 * saver / hz / seconds:.0f}")
PY
}

echo "# $outputs output(s) of 1920x1080, $pairs pairs of ${seconds} s, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "run kind fps particles sway_cpu% xwayland_cpu% saver_cpu%"
for i in $(seq "$pairs"); do
  # Alternate which goes first, so a drift in the machine's load falls on both.
  if [ $((i % 2)) -eq 1 ]; then order="wayland x11"; else order="x11 wayland"; fi
  for kind in $order; do
    echo "$i $kind $(run_once "$kind")"
  done
done | tee "$work/results"
python3 - "$work/results" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]).read().splitlines() if l[:1].isdigit()]
for kind in ("wayland", "x11"):
    mine = [r for r in rows if r[1] == kind]
    med = lambda i: statistics.median(float(r[i]) for r in mine)
    print(f"median {kind}: fps {med(2):.1f}, particles {med(3):.0f}, sway CPU {med(4):.0f}%, "
          f"Xwayland CPU {med(5):.0f}%, saver CPU {med(6):.0f}%")
pairs = {}
for r in rows:
    pairs.setdefault(r[0], {})[r[1]] = float(r[3])
ratios = [p["wayland"] / p["x11"] for p in pairs.values() if p.get("x11")]
text = ", ".join(f"{p['wayland']:.0f}/{p['x11']:.0f}" for p in pairs.values() if p.get("x11"))
if ratios:
    print(f"native/XWayland particles: median {statistics.median(ratios):.2f} over pairs {text} "
          f"(ratios {', '.join(f'{x:.2f}' for x in ratios)})")
PY

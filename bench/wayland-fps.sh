#!/usr/bin/env bash
# The saver drawing natively on a headless compositor against the same program
# through that compositor's XWayland, paired: the two alternate on one
# compositor, each run measured the same way, and the compositor's CPU time
# (and Xwayland's, for the X11 runs) taken over the same window.
# Usage: bench/wayland-fps.sh [--compositor sway|mutter|weston|kwin] [--outputs 1|2]
#          [--swaps SWAP_COUNTER.so] [--commits] [--env NAME=VALUE]... SPARKS [PAIRS] [SECONDS]
#   (as root or a user). sway 1.7 (pixman renderer) by default, or mutter
#   (--headless, in a private D-Bus session), weston (headless backend, pixman
#   renderer) or kwin (kwin_wayland --virtual); weston and kwin have one
#   output. One 1920x1080 output by default; --outputs 2 adds a second beside
#   it. --env passes a setting to the native runs only. --swaps preloads
#   bench/swap_counter.c (build/bench/libswap_counter.so) into both kinds:
#   "shown/s" is then the frames handed over a second (glXSwapBuffers through
#   XWayland; eglSwapBuffers natively, each of which waits for the frame
#   callback of the one before, so these are the callbacks answered).
#   --commits counts what reaches the compositor, the same way for both
#   kinds: the commits a second of the busiest surface, from a protocol
#   trace (WAYLAND_DEBUG=client) of the native saver, and of Xwayland, which
#   the compositor, started with it, passes it on to. A swap through XWayland
#   is a frame handed to Xwayland, which may pass fewer on.
# Prints one line per run, each pair's native/XWayland particle ratio, and the
# medians. The level-of-detail controller steers the particle count to hold
# 24 frames per second, so the count a side reaches is its strength; the frame
# rate is the saver's own status line (fps,level,particles), averaged over the
# run's second half, and the count is that half's median; "drawn/s" is the
# frames really drawn over that half.
set -uo pipefail
outputs=1
compositor=sway
native_env=()
swaps=""
commits=0
while [ $# -gt 0 ]; do
  case $1 in
    --outputs) outputs=$2; shift 2 ;;
    --compositor) compositor=$2; shift 2 ;;
    --swaps) swaps=$(realpath "$2"); shift 2 ;;
    --env) native_env+=("$2"); shift 2 ;;
    --commits) commits=1; shift ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || {
  echo "usage: $0 [--compositor sway|mutter|weston|kwin] [--outputs 1|2] [--swaps SO] [--commits] [--env NAME=VALUE]... SPARKS [PAIRS] [SECONDS]" >&2
  exit 2
}
sparks=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
pairs=${2:-5}
seconds=${3:-20}
user=sparks-wayland
die() { echo "wayland-fps: $*" >&2; exit 1; }
case $compositor in
  sway) tools="sway" ;;
  mutter) tools="mutter dbus-run-session" ;;
  weston) tools="weston" ;;
  kwin) tools="kwin_wayland dbus-run-session" ;;
  *) die "--compositor is sway, mutter, weston or kwin" ;;
esac
case $compositor in sway | mutter) ;; *) [ "$outputs" -eq 1 ] || die "$compositor runs with one output" ;; esac
for tool in $tools setpriv python3; do
  command -v "$tool" >/dev/null || die "$tool is not installed (scripts/deps.sh bench installs it)"
done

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
if [ -n "$swaps" ]; then
  cp "$swaps" "$work/swap_counter.so" || die "cannot copy $swaps"
  swaps="$work/swap_counter.so"
fi
pids=()
# Ends what was started, and what those started in turn with our runtime
# folder (dbus-run-session's bus, Xwayland, sway's background): asked first,
# so that Xwayland and kwin remove the display's lock file, then killed.
end_all() {
  local p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  "$here/../scripts/end-marked.sh" "XDG_RUNTIME_DIR=$runtime"
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  { wait; } 2>/dev/null
  rm -rf "$work"
}
trap "end_all 2>/dev/null" EXIT

case $outputs in 1 | 2) ;; *) die "--outputs is 1 or 2" ;; esac
# A process of this user's whose environment names our runtime folder (the
# user may run other compositors at the same time).
ours() {
  local p
  for p in $(pgrep -u "$user" -x "$1"); do
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qx "XDG_RUNTIME_DIR=$runtime" && { echo "$p"; return; }
  done
}
xwayland_pid() { ours Xwayland; }
base_env=(env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$runtime")
trace=()
[ "$commits" -eq 1 ] && trace=(WAYLAND_DEBUG=client)
if [ "$compositor" = sway ]; then
  {
    echo "output HEADLESS-1 resolution 1920x1080 position 0 0 bg #204080 solid_color"
    [ "$outputs" -eq 2 ] && echo "output HEADLESS-2 resolution 1920x1080 position 1920 0 bg #204080 solid_color"
    echo "xwayland force"
  } >"$work/sway.conf"
  "${as_user[@]}" "${base_env[@]}" "${trace[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_HEADLESS_OUTPUTS="$outputs" sway -c "$work/sway.conf" >"$work/compositor.log" 2>&1 &
  pids+=("$!")
elif [ "$compositor" = weston ]; then
  "${as_user[@]}" "${base_env[@]}" "${trace[@]}" weston --backend=headless-backend.so --use-pixman --width=1920 --height=1080 \
    --xwayland --idle-time=0 >"$work/compositor.log" 2>&1 &
  pids+=("$!")
elif [ "$compositor" = kwin ]; then
  # kwin_wayland carries cap_sys_resource, which makes it refuse to run in
  # some sandboxes: a copy without the capability runs the same.
  cp "$(command -v kwin_wayland)" "$work/kwin_wayland" || die "cannot copy kwin_wayland"
  "${as_user[@]}" "${base_env[@]}" "${trace[@]}" QT_QPA_PLATFORM=offscreen dbus-run-session -- \
    "$work/kwin_wayland" --virtual --width 1920 --height 1080 --xwayland --no-lockscreen \
    >"$work/compositor.log" 2>&1 &
  pids+=("$!")
else
  monitors=(--virtual-monitor 1920x1080)
  [ "$outputs" -eq 2 ] && monitors+=(--virtual-monitor 1920x1080)
  "${as_user[@]}" "${base_env[@]}" "${trace[@]}" GSETTINGS_BACKEND=memory dbus-run-session -- \
    mutter --headless --wayland "${monitors[@]}" >"$work/compositor.log" 2>&1 &
  pids+=("$!")
fi
for _ in $(seq 600); do ls "$runtime" | grep -qx 'wayland-[0-9]*' && break; sleep 0.1; done
socket=$(ls "$runtime" | grep -x 'wayland-[0-9]*' | head -n1)
[ -n "$socket" ] || die "$compositor did not start: $(tail -3 "$work/compositor.log")"
case $compositor in kwin) process=kwin_wayland ;; *) process=$compositor ;; esac
compositor_pid=$(ours "$process")
[ -n "$compositor_pid" ] || die "no $compositor process for this run"
pids+=("$compositor_pid")
# sway starts Xwayland at once ("force") with its display on its command line;
# mutter listens on the display itself, names it in its log, and starts
# Xwayland there when the first X client comes.
if [ "$compositor" = sway ]; then
  for _ in $(seq 600); do [ -n "$(xwayland_pid)" ] && break; sleep 0.1; done
  xw=$(xwayland_pid)
  display=$([ -n "$xw" ] && tr '\0' ' ' <"/proc/$xw/cmdline" | grep -o ' :[0-9]*' | head -n1 | tr -d ' ')
elif [ "$compositor" = weston ]; then
  # weston listens on the display itself and starts Xwayland for the first X client.
  for _ in $(seq 600); do grep -q 'xserver listening on display :[0-9]*' "$work/compositor.log" && break; sleep 0.1; done
  display=$(grep -o 'listening on display :[0-9]*' "$work/compositor.log" | head -n1 | grep -o ':[0-9]*')
elif [ "$compositor" = kwin ]; then
  # kwin starts Xwayland at once; its display is the one its socket names.
  for _ in $(seq 600); do [ -n "$(xwayland_pid)" ] && break; sleep 0.1; done
  xw=$(xwayland_pid)
  display=$([ -n "$xw" ] && tr '\0' ' ' <"/proc/$xw/cmdline" | grep -o ' :[0-9]*' | head -n1 | tr -d ' ')
  [ -n "$display" ] || display=$(tr '\0' '\n' <"/proc/$compositor_pid/environ" 2>/dev/null | sed -n 's/^DISPLAY=//p')
else
  for _ in $(seq 600); do grep -q 'X11 display :[0-9]*' "$work/compositor.log" && break; sleep 0.1; done
  display=$(grep -o 'X11 display :[0-9]*' "$work/compositor.log" | head -n1 | grep -o ':[0-9]*')
fi
[ -n "$display" ] || die "no XWayland display for this $compositor"
# mutter's Xwayland admits the clients that hold its cookie.
auth=()
cookie=$(ls -d "$runtime"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
[ -n "$cookie" ] && auth=(XAUTHORITY="$cookie")

cpu_ticks() {   # user + system clock ticks of the processes given
  local total=0 p
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] || continue
    total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat")))
  done
  echo "$total"
}

swaps_at() {   # the last "count" line of the swap log: "ns swaps"
  [ -n "$swaps" ] && [ -r "$work/swaps.log" ] && awk '$1 == "count" {t = $2; n = $3} END {if (t) print t, n}' "$work/swaps.log"
}

run_once() {   # run_once wayland|x11: prints "fps particles compositor_cpu% xwayland_cpu% saver_cpu% drawn/s shown/s commits/s"
  local kind=$1 log="$work/run.err" extra=("${auth[@]}")
  [ "$kind" = wayland ] && extra+=("${native_env[@]}" "${trace[@]}")
  # Whose trace holds the commits: the saver's own, or Xwayland's in the compositor's log.
  local traced="$log"
  [ "$kind" = x11 ] && traced="$work/compositor.log"
  rm -f "$work/swaps.log"
  [ -n "$swaps" ] && extra+=(LD_PRELOAD="$swaps" SPARKS_SWAP_LOG="$work/swaps.log")
  "${as_user[@]}" "${base_env[@]}" WAYLAND_DISPLAY="$socket" DISPLAY="$display" SPARKS_PLATFORM="$kind" "${extra[@]}" "$sparks" /S --status 2>"$log" &
  local saver=$!
  local hz
  hz=$(getconf CLK_TCK)
  # The first half settles (start-up, the controller finding its level).
  sleep $((seconds / 2))
  local xw
  xw=$(xwayland_pid)
  local lines_before comp_before xw_before saver_before start end
  lines_before=$(wc -l <"$log")
  local traced_before traced_after
  traced_before=$(wc -l <"$traced")
  comp_before=$(cpu_ticks "$compositor_pid")
  xw_before=$(cpu_ticks $xw)
  saver_before=$(cpu_ticks "$saver")
  start=$(date +%s%N)
  local swaps_before swaps_after
  swaps_before=$(swaps_at)
  sleep $((seconds - seconds / 2))
  end=$(date +%s%N)
  swaps_after=$(swaps_at)
  traced_after=$(wc -l <"$traced")
  local comp_after xw_after saver_after
  comp_after=$(cpu_ticks "$compositor_pid")
  xw_after=$(cpu_ticks $xw)
  saver_after=$(cpu_ticks "$saver")
  kill -TERM "$saver" 2>/dev/null
  wait "$saver"
  grep -q '^sparks: status ' "$log" || echo "wayland-fps: the $kind run drew nothing: $(tail -3 "$log")" >&2
  # Both layers echo the status line to stderr with --status.
  python3 - "$log" "$lines_before" "$((comp_after - comp_before))" "$((xw_after - xw_before))" \
    "$(((end - start) / 1000000))" "$hz" "$((saver_after - saver_before))" "${swaps_before:-0 0}" "${swaps_after:-0 0}" \
    "$traced" "$traced_before" "$traced_after" "$commits" <<'PY'
import collections, re, sys
log, skip, comp, xw, ms, hz, saver = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7])
(t0, n0), (t1, n1) = (map(int, a.split()) for a in sys.argv[8:10])
shown = (n1 - n0) / ((t1 - t0) / 1e9) if t1 > t0 else float("nan")
lines = [l.split()[-1].split(",") for l in open(log).read().splitlines()[skip:] if l.startswith("sparks: status ")]
fps = [float(l[0]) for l in lines if len(l) == 3]
count = [float(l[2]) for l in lines if len(l) == 3]
mean = sum(fps) / len(fps) if fps else float("nan")
particles = sorted(count)[len(count) // 2] if count else float("nan")
seconds = ms / 1000
# A status line comes every fifth frame: five times their rate is the
# frames really drawn, where the status rate is a throttled count.
drawn = 5 * len(lines) / seconds
committed = float("nan")
if sys.argv[13] == "1":
    traced, first, last = sys.argv[10], int(sys.argv[11]), int(sys.argv[12])
    with open(traced, errors="replace") as f:
        window = f.read().splitlines()[first:last]
    per_surface = collections.Counter(m.group(1) for l in window if (m := re.search(r"-> wl_surface@(\d+)\.commit\(\)", l)))
    committed = max(per_surface.values(), default=0) / seconds
print(f"{mean:.1f} {particles:.0f} {100 * comp / hz / seconds:.0f} {100 * xw / hz / seconds:.0f} {100 * saver / hz / seconds:.0f} {drawn:.0f} {shown:.1f} {committed:.1f}")
PY
}

echo "# $compositor, $outputs output(s) of 1920x1080, $pairs pairs of ${seconds} s, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "run kind fps particles ${compositor}_cpu% xwayland_cpu% saver_cpu% drawn/s shown/s commits/s"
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
    print(f"median {kind}: fps {med(2):.1f}, particles {med(3):.0f}, compositor CPU {med(4):.0f}%, "
          f"Xwayland CPU {med(5):.0f}%, saver CPU {med(6):.0f}%, frames drawn {med(7):.0f}/s, "
          f"shown {med(8):.1f}/s, commits {med(9):.1f}/s")
pairs = {}
for r in rows:
    pairs.setdefault(r[0], {})[r[1]] = float(r[3])
ratios = [p["wayland"] / p["x11"] for p in pairs.values() if p.get("x11")]
text = ", ".join(f"{p['wayland']:.0f}/{p['x11']:.0f}" for p in pairs.values() if p.get("x11"))
if ratios:
    print(f"native/XWayland particles: median {statistics.median(ratios):.2f} over pairs {text} "
          f"(ratios {', '.join(f'{x:.2f}' for x in ratios)})")
PY

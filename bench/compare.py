#!/usr/bin/env python3
"""Paired, alternated runs of two (or more) builds or settings of sparks on one
Xvfb, measured from outside the program:

  fps      `sparks /S` for --seconds; real buffer swaps per second over the
           part after --warmup (counted by an LD_PRELOAD shim around
           glXSwapBuffers), the particle count read from the window title
           (the median of readings taken during that part), and the memory
           the process holds at the end (VmRSS, VmHWM, RssAnon).
  startup  time from just before exec to the first swap onto a viewable
           window (the first frame a person can see); each run ends there.
  replay   one run of each variant with its GL calls recorded for a stretch
           of frames after the measured part, then those frames played back
           alone by frame_replay: the program's own time for those frames
           (real_ms) against the time of the same GL calls with nothing else
           running (replay_ms); before_ms is the program's time for the
           frames just before, which were not being recorded; the _cpu
           figures are the CPU time of all the process's threads per frame,
           which the machine's other load disturbs less.

  interleave
           one run of each variant in which, from --warmup on, one frame in
           four is recorded and at once played again in place (same
           context, window and heap), and the frame after it runs as usual:
           real_ms and replay_ms are the medians of those two times over
           --pairs pairs, ratio the median of real/replay per pair (and
           ratio_same over the pairs whose two frames drew the same number
           of particles); the two frames of a pair are milliseconds apart,
           so the machine's other load falls on both alike.

  refresh  each variant on a display with a refresh (--refreshes, the test
           suite's stand-in preloaded) against itself where swaps never
           wait, side by side on two servers: particles after --seconds,
           frames shown and drawn a second (bench/refresh.py).

  playback the frames in --recording (kept from a replay run with
           --keep-recordings) played back under each variant's settings
           alone: the cost of the same GL calls, and the memory, at one
           particle count (PROGRAM is not run in this mode).

Variants are LABEL=PROGRAM; --env LABEL:NAME=VALUE adds to a variant's
environment (e.g. GLIBC_TUNABLES), --replay-heap LABEL:glibc makes the
replay of that variant run with glibc's own heap settings (for a build that
makes none). Rounds alternate the order of the variants (A B, B A, ...).

Example (docs/performance.md has the figures):
  bench/compare.py --variant base=/tmp/base/build/sparks \\
                   --variant new=build/sparks --mode fps --rounds 6
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def start_xvfb(geometry):
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", geometry, "-nolisten", "tcp",
         "-noreset", "+extension", "GLX"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        sys.exit("compare: Xvfb did not start")
    return server, ":" + number


def read_log(path):
    window, visible, counts = None, None, []
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if not parts:
                    continue
                if parts[0] == "window" and len(parts) == 2:
                    window = int(parts[1])
                elif parts[0] == "visible" and len(parts) == 2:
                    visible = int(parts[1])
                elif parts[0] == "count" and len(parts) == 3:
                    counts.append((int(parts[1]), int(parts[2])))
    except FileNotFoundError:
        pass
    return window, visible, counts


def title_of(display, window):
    """The window's title, from _NET_WM_NAME or WM_NAME; None when unreadable."""
    for prop in ("_NET_WM_NAME", "WM_NAME"):
        out = subprocess.run(["xprop", "-display", display, "-id", str(window), prop],
                             capture_output=True, text=True).stdout
        m = re.search(r'=\s*"([^"]*)"', out)
        if m and m.group(1):
            return m.group(1)
    return None


def particles_in(title):
    """The status line is fps,level,particles (the decimal separator may be a comma too)."""
    if not title:
        return None
    parts = title.split(",")
    try:
        return float(parts[-1])
    except ValueError:
        return None


def memory_of(pid):
    values = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM", "RssAnon", "RssFile"):
                    values[key] = int(rest.split()[0])
    except OSError:
        pass
    return values


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(3)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Runner:
    def __init__(self, args, display, scratch):
        self.args = args
        self.display = display
        self.scratch = scratch
        self.serial = 0

    def environment(self, label, preload, extra=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["LD_PRELOAD"] = ":".join(preload)
        for item in self.args.env:
            name, _, setting = item.partition(":")
            if name == label:
                key, _, value = setting.partition("=")
                env[key] = value
        env.update(extra or {})
        return env

    def launch(self, label, program, preload, extra=None):
        self.serial += 1
        log = os.path.join(self.scratch, f"swaps-{self.serial}.log")
        env = self.environment(label, preload, dict(extra or {}, SPARKS_SWAP_LOG=log))
        started = time.monotonic_ns()
        process = subprocess.Popen([program, "/S"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        return process, log, started

    def fps_run(self, label, program, seconds, warmup, preload, extra=None, tail=0.0):
        """Counts over [warmup, seconds] after exec; the run goes on for `tail` more."""
        process, log, started = self.launch(label, program, preload, extra)
        window = None
        particles = []
        sample_until = started + int(seconds * 1e9)
        deadline = started + int((seconds + tail) * 1e9)
        sample_from = started + int(warmup * 1e9)
        while time.monotonic_ns() < deadline and process.poll() is None:
            time.sleep(0.5)
            if window is None:
                window, _, _ = read_log(log)
            if window is not None and sample_from <= time.monotonic_ns() <= sample_until:
                p = particles_in(title_of(self.display, window))
                if p is not None:
                    particles.append(p)
        memory = memory_of(process.pid)
        alive = process.poll() is None
        stop(process)
        _, visible, counts = read_log(log)
        if not alive or len(counts) < 2:
            err = process.stderr.read().decode(errors="replace").strip()
            raise RuntimeError(f"{label}: the program ended early or never swapped: {err}")
        counts = [c for c in counts if sample_from <= c[0] <= sample_until] or counts[-2:]
        (t0, n0), (t1, n1) = counts[0], counts[-1]
        fps = (n1 - n0) / ((t1 - t0) / 1e9) if t1 > t0 else float("nan")
        return {"fps": fps, "particles": statistics.median(particles) if particles else float("nan"),
                **memory}

    def startup_run(self, label, program, preload):
        process, log, started = self.launch(label, program, preload)
        visible = None
        first = None
        deadline = started + int(15e9)
        while time.monotonic_ns() < deadline and process.poll() is None:
            time.sleep(0.005)
            _, visible, counts = read_log(log)
            if counts and first is None:
                first = counts[0][0]
            if visible is not None:
                break
        stop(process)
        if visible is None:
            raise RuntimeError(f"{label}: no frame reached a viewable window")
        return {"visible_ms": (visible - started) / 1e6,
                "first_swap_ms": (first - started) / 1e6 if first else float("nan")}


def number(v):
    if not isinstance(v, float):
        return str(v)
    return f"{v:.3f}" if abs(v) < 10 else f"{v:.1f}"


def median_table(label_order, results, keys):
    rows = []
    for label in label_order:
        runs = results[label]
        row = [label, str(len(runs))]
        for key in keys:
            values = [r[key] for r in runs if key in r and r[key] == r[key]]
            row.append(number(statistics.median(values)) if values else "-")
        rows.append(row)
    header = ["variant", "runs"] + [f"median {k}" for k in keys]
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    fmt = "  ".join("{:>%d}" % w for w in widths)
    print(fmt.format(*header))
    for row in rows:
        print(fmt.format(*row))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--variant", action="append", required=True, metavar="LABEL=PROGRAM")
    parser.add_argument("--env", action="append", default=[], metavar="LABEL:NAME=VALUE")
    parser.add_argument("--replay-heap", action="append", default=[], metavar="LABEL:glibc|trim|program")
    parser.add_argument("--mode", choices=["fps", "startup", "replay", "interleave", "playback", "refresh"],
                        default="fps")
    parser.add_argument("--refreshes", type=float, nargs="+", default=[60, 75, 120, 144],
                        help="refresh: the refreshes in Hz")
    parser.add_argument("--report", choices=["randr", "oml", "none"], default="randr",
                        help="refresh: how the stand-in tells its refresh")
    parser.add_argument("--standin", default=os.path.join(ROOT, "build", "tests", "x11", "program",
                                                         "refresh_standin.so"))
    parser.add_argument("--recording", help="playback: the recorded frames to play")
    parser.add_argument("--keep-recordings", metavar="DIR", help="replay: copy each recording into DIR")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--seconds", type=float, default=25, help="length of an fps or replay run")
    parser.add_argument("--warmup", type=float, default=10, help="seconds before fps counting starts")
    parser.add_argument("--replay-seconds", type=float, default=10)
    parser.add_argument("--pairs", type=int, default=300, help="interleave: pairs of frames a run")
    parser.add_argument("--geometry", default="1920x1080x24")
    parser.add_argument("--bench-dir", default=os.path.join(ROOT, "build", "bench"),
                        help="where the shims and frame_replay were built")
    args = parser.parse_args()

    variants = []
    for item in args.variant:
        label, _, program = item.partition("=")
        if args.mode == "playback":
            variants.append((label, program))
            continue
        if not program or not os.access(program, os.X_OK):
            sys.exit(f"compare: {item}: not LABEL=PROGRAM with an executable program")
        variants.append((label, os.path.abspath(program)))
    if args.mode == "refresh":
        from refresh import refresh_mode

        def variant_env(label):
            pairs = (item.partition(":") for item in args.env)
            return dict(setting.partition("=")[::2] for name, _, setting in pairs if name == label)
        refresh_mode(args, variants, start_xvfb, variant_env, number)
        return
    swap_shim = os.path.join(args.bench_dir, "libswap_counter.so")
    recorder = os.path.join(args.bench_dir, "libgl_call_recorder.so")
    replay = os.path.join(args.bench_dir, "frame_replay")
    for needed in (swap_shim, recorder, replay):
        if not os.path.exists(needed):
            sys.exit(f"compare: {needed} is missing; build the bench targets first")

    server, display = start_xvfb(args.geometry)
    results = {label: [] for label, _ in variants}
    try:
        with tempfile.TemporaryDirectory(prefix="sparks-bench.") as scratch:
            runner = Runner(args, display, scratch)
            for round_no in range(args.rounds):
                order = variants if round_no % 2 == 0 else list(reversed(variants))
                for label, program in order:
                    if args.mode == "fps":
                        r = runner.fps_run(label, program, args.seconds, args.warmup, [swap_shim])
                    elif args.mode == "startup":
                        r = runner.startup_run(label, program, [swap_shim])
                    elif args.mode == "interleave":
                        r = interleave_run(runner, args, label, program, swap_shim, recorder, scratch)
                    elif args.mode == "replay":
                        r = replay_run(runner, args, label, program, swap_shim, recorder, replay, scratch)
                    else:
                        r = playback(runner, args, label, args.recording, replay)
                    results[label].append(r)
                    print(f"round {round_no + 1} {label}: " +
                          " ".join(f"{k}={number(v)}" for k, v in r.items()),
                          flush=True)
                    time.sleep(1)
    finally:
        server.terminate()
        server.wait()

    print()
    keys = {"fps": ["fps", "particles", "VmRSS", "VmHWM", "RssAnon"],
            "startup": ["visible_ms", "first_swap_ms"],
            "replay": ["before_ms", "before_particles", "real_ms", "replay_ms", "replay_particles", "ratio",
                       "real_cpu_ms", "replay_cpu_ms", "cpu_ratio", "replay_VmHWM"],
            "interleave": ["particles", "real_ms", "replay_ms", "ratio", "ratio_same", "same_points",
                           "real_cpu_ms", "replay_cpu_ms", "cpu_ratio"],
            "playback": ["ms_per_frame", "cpu_ms_per_frame", "particles", "rss_kb", "hwm_kb", "anon_kb"]}[args.mode]
    median_table([label for label, _ in variants], results, keys)
    if len(variants) == 2 and args.mode in ("fps", "startup"):
        key = "fps" if args.mode == "fps" else "visible_ms"
        (a, _), (b, _) = variants
        pairs = [y[key] / x[key] for x, y in zip(results[a], results[b])]
        print(f"\n{b}/{a} {key}, per round: " + " ".join(f"{p:.2f}" for p in pairs) +
              f"  median {statistics.median(pairs):.2f}")


def replay_run(runner, args, label, program, swap_shim, recorder, replay, scratch):
    recording = os.path.join(scratch, f"frames-{label}.bin")
    # Recorded after the counted part (timed from the first swap, which comes
    # a little after exec), so that recording does not slow the frames counted.
    extra = {"SPARKS_GL_RECORD": recording, "SPARKS_GL_RECORD_AT_MS": str(int(args.seconds * 1000)),
             "SPARKS_GL_RECORD_FRAMES": "100"}
    real = runner.fps_run(label, program, args.seconds, args.warmup, [swap_shim, recorder], extra, tail=5)
    played = playback(runner, args, label, recording, replay)
    if args.keep_recordings:
        shutil.copy(recording, os.path.join(args.keep_recordings, f"frames-{label}-{runner.serial}.bin"))
    # The program's own times for the very frames recorded, and for those
    # just before them (same scene, nearly the same count, not recording).
    with open(recording + ".real") as f:
        frames = [(kind, float(ms), int(points), float(cpu)) for kind, ms, points, cpu in (line.split() for line in f)]
    os.remove(recording)
    recorded = [(ms, cpu) for kind, ms, _, cpu in frames if kind == "recorded"]
    before = [(ms, p) for kind, ms, p, _ in frames if kind == "before"]
    real_ms = statistics.fmean(ms for ms, _ in recorded)
    real_cpu = statistics.fmean(cpu for _, cpu in recorded)
    return {"fps": real["fps"], "particles": real["particles"],
            "before_ms": statistics.fmean(ms for ms, _ in before),
            "before_particles": statistics.fmean(p for _, p in before),
            "real_ms": real_ms, "replay_ms": played["ms_per_frame"], "replay_particles": played["particles"],
            "ratio": real_ms / played["ms_per_frame"],
            "real_cpu_ms": real_cpu, "replay_cpu_ms": played["cpu_ms_per_frame"],
            "cpu_ratio": real_cpu / played["cpu_ms_per_frame"], "replay_VmHWM": played["hwm_kb"]}


def interleave_run(runner, args, label, program, swap_shim, recorder, scratch):
    out = os.path.join(scratch, f"pairs-{label}-{runner.serial}.txt")
    extra = {"SPARKS_GL_INTERLEAVE": out, "SPARKS_GL_RECORD_AT_MS": str(int(args.warmup * 1000)),
             "SPARKS_GL_INTERLEAVE_PAIRS": str(args.pairs)}
    process, _, started = runner.launch(label, program, [swap_shim, recorder], extra)
    deadline = started + int((args.warmup + 120) * 1e9)
    done = False
    while time.monotonic_ns() < deadline and process.poll() is None and not done:
        time.sleep(0.5)
        done = os.path.exists(out) and open(out).read().endswith("done\n")
    stop(process)
    if not done:
        err = process.stderr.read().decode(errors="replace").strip()
        raise RuntimeError(f"{label}: no complete set of interleaved pairs: {err}")
    rows = [line.split()[1:] for line in open(out) if line.startswith("pair ")]
    rows = [(float(a), int(b), float(c), int(d), float(e), float(f)) for a, b, c, d, e, f in rows]
    os.remove(out)
    same = [r for r in rows if r[1] == r[3]]
    median = statistics.median
    return {"particles": median(r[1] for r in rows),
            "real_ms": median(r[0] for r in rows), "replay_ms": median(r[2] for r in rows),
            "ratio": median(r[0] / r[2] for r in rows),
            "ratio_same": median(r[0] / r[2] for r in same) if same else float("nan"),
            "same_points": len(same) / len(rows),
            "real_cpu_ms": median(r[4] for r in rows), "replay_cpu_ms": median(r[5] for r in rows),
            "cpu_ratio": median(r[4] / r[5] for r in rows)}


def playback(runner, args, label, recording, replay):
    heap = "program"
    for item in args.replay_heap:
        name, _, value = item.partition(":")
        if name == label:
            heap = value
    # The variant's own environment (its GLIBC_TUNABLES, say), without the shims.
    env = runner.environment(label, [])
    del env["LD_PRELOAD"]
    out = subprocess.run([replay, recording, "--seconds", str(args.replay_seconds), "--heap", heap],
                         env=env, capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(f"frame_replay failed: {out.stderr.strip()}")
    return {k: float(v) for k, v in (kv.split("=") for kv in out.stdout.split())}


if __name__ == "__main__":
    main()

"""compare.py --mode refresh: each variant with a display that has a refresh
against the same build where swaps never wait.

The display is the test suite's stand-in (tests/x11/program/refresh_standin.cpp,
preloaded): its glXSwapBuffers returns at the next boundary of 1/REFRESH s,
and it tells the refresh as RandR would (--report chooses how). For each
refresh of --refreshes, one run with it and one with swaps that never wait
go side by side, each on its own Xvfb, so that the machine's other load falls
on both alike; rounds alternate which starts first. A run lasts --seconds;
the particle count is the status line's at its end, shown/s and drawn/s are
the buffer swaps and glClear calls a second after --warmup, and cpu the
share of one CPU the process used over the same stretch.
"""
import os
import signal
import statistics
import subprocess
import tempfile
import time


def read_counts(path):
    try:
        with open(path) as f:
            fields = f.read().split()
        return {"swaps": int(fields[0]), "clears": int(fields[1]), "blocked_us": int(fields[2])}
    except (OSError, IndexError, ValueError):
        return None


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def particles_from(stderr_path):
    last = None
    with open(stderr_path, errors="replace") as f:
        for line in f:
            if line.startswith("sparks: status "):
                last = line.split()[-1]
    try:
        return float(last.split(",")[-1]) if last else float("nan")
    except ValueError:
        return float("nan")


class Run:
    def __init__(self, start_xvfb, geometry, program, standin, refresh, report, scratch, tag, env):
        self.server, display = start_xvfb(geometry)
        self.counts = os.path.join(scratch, f"counts-{tag}")
        self.stderr_path = os.path.join(scratch, f"stderr-{tag}")
        environment = dict(os.environ, DISPLAY=display, LD_PRELOAD=standin, SPARKS_TEST_REFRESH=str(refresh),
                           SPARKS_TEST_REFRESH_REPORT=report, SPARKS_TEST_COUNTS=self.counts, **env)
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen([program, "/S", "--status"], env=environment, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr)
        self.marks = []

    def mark(self):
        self.marks.append((time.monotonic(), read_counts(self.counts), cpu_ticks(self.process.pid)))

    def finish(self):
        alive = self.process.poll() is None
        if alive:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.stderr.close()
        self.server.terminate()
        self.server.wait()
        (t0, c0, cpu0), (t1, c1, cpu1) = self.marks
        if not alive or not c0 or not c1:
            raise RuntimeError(f"the program ended early or never swapped: {open(self.stderr_path).read()[-300:]}")
        seconds = t1 - t0
        return {"particles": particles_from(self.stderr_path),
                "shown_s": (c1["swaps"] - c0["swaps"]) / seconds,
                "drawn_s": (c1["clears"] - c0["clears"]) / seconds,
                "cpu": (cpu1 - cpu0) / os.sysconf("SC_CLK_TCK") / seconds}


def run_pair(args, start_xvfb, label, program, refresh, env, scratch, swapped):
    tags = [("wait", refresh), ("nowait", 0)]
    if swapped:
        tags.reverse()
    runs = {tag: Run(start_xvfb, args.geometry, program, args.standin, hz, args.report, scratch, f"{label}-{tag}-{hz}",
                     env) for tag, hz in tags}
    time.sleep(args.warmup)
    for r in runs.values():
        r.mark()
    time.sleep(max(args.seconds - args.warmup, 1))
    for r in runs.values():
        r.mark()
    return {tag: r.finish() for tag, r in runs.items()}


def refresh_mode(args, variants, start_xvfb, variant_env, number):
    if not os.path.exists(args.standin):
        raise SystemExit(f"compare: {args.standin} is missing; build the test targets first")
    rows = []
    with tempfile.TemporaryDirectory(prefix="sparks-refresh.") as scratch:
        for label, program in variants:
            for hz in args.refreshes:
                pairs = []
                for round_no in range(args.rounds):
                    pair = run_pair(args, start_xvfb, label, program, hz, variant_env(label), scratch, round_no % 2)
                    pairs.append(pair)
                    print(f"{label} {hz} Hz round {round_no + 1}: " +
                          "  ".join(f"{tag}: " + " ".join(f"{k}={number(v)}" for k, v in r.items())
                                    for tag, r in pair.items()), flush=True)
                median = statistics.median
                rows.append([label, f"{hz:g}", number(median(p["wait"]["particles"] for p in pairs)),
                             number(median(p["nowait"]["particles"] for p in pairs)),
                             f"{median(p['wait']['particles'] / p['nowait']['particles'] for p in pairs):.2f}",
                             number(median(p["wait"]["shown_s"] for p in pairs)),
                             number(median(p["wait"]["drawn_s"] for p in pairs)),
                             number(median(p["nowait"]["drawn_s"] for p in pairs))])
    header = ["variant", "Hz", "particles", "no-wait", "ratio", "shown/s", "drawn/s", "no-wait drawn/s"]
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    fmt = "  ".join("{:>%d}" % w for w in widths)
    print()
    print(fmt.format(*header))
    for row in rows:
        print(fmt.format(*row))

#!/usr/bin/env python3
"""Measures Clerivo on a virtual 1920x1080 display and prints the figures:
capture-and-compare cost, CPU share while watching with the dialer absent, latency from a
call-result panel appearing to its double-click (the sample dialer, and the web dialer in
Chromium against the 0.8 s target), and seconds between restarts.

Usage: tools/benchmark.py [build-dir [part ...]]   parts: capture latency journey watching
(builds nothing; scripts/benchmark.sh builds first)"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "demo"))
if len(sys.argv) > 1:
    os.environ["CLERIVO_BUILD_DIR"] = os.path.abspath(sys.argv[1])

import harness  # noqa: E402
import journey  # noqa: E402

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    fields = stat[stat.rfind(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def p95(values):
    ordered = sorted(values)
    return ordered[int(0.95 * (len(ordered) - 1))]


def capture_cost(bench):
    out = subprocess.run([os.path.join(harness.BUILD_DIR, "tests", "capture_bench"), "300", str(bench.server.pid)],
                         env=bench.env, capture_output=True, text=True, check=True).stdout
    print(out, end="")


def watching_share_and_restarts(bench):
    bench.write_finished_file(harness.NEVER_MATCHING)
    first, output = bench.start_program()
    output.wait_for(lambda line: line == "checking color too", 15, "watching")
    time.sleep(2)
    window = bench.window_id()
    state = bench.window_state(window)
    span = float(os.environ.get("WATCH_SECONDS", "20"))
    program_before, server_before, start = cpu_seconds(first.pid), cpu_seconds(bench.server.pid), time.monotonic()
    time.sleep(span)
    elapsed = time.monotonic() - start
    program = (cpu_seconds(first.pid) - program_before) / elapsed * 100
    server = (cpu_seconds(bench.server.pid) - server_before) / elapsed * 100
    print(f"watching with the dialer absent, window {state.lower()}, over {span:.0f} s:")
    print(f"  Clerivo process       {program:.1f}% of one core")
    print(f"  X server              {server:.1f}% of one core")
    print(f"  Clerivo resident memory {resident_mb(first.pid):.0f} MB")

    if os.environ.get("SKIP_RESTARTS"):
        return
    # Each instance reports itself as the newest when it starts; two restarts give the span.
    deadline = time.monotonic() + 200
    while time.monotonic() < deadline and len(instance_starts(output)) < 3:
        time.sleep(0.5)
    starts = instance_starts(output)
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    print(f"seconds between restarts with the dialer absent: {', '.join(f'{g:.1f}' for g in gaps)}")


def instance_starts(output):
    return [stamp for stamp, line in output.lines if line.startswith("Newest process found")]


def click_latency(bench):
    dialer, calls, marker, button = bench.start_dialer("calls", "--call-ms", "1500", "--panel-ms", "6000")
    bench.write_finished_file(harness.finished_file(marker, button))
    bench.start_program()
    wanted = 24
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and sum(1 for _, l in calls.lines if l.startswith("double-click")) < wanted:
        time.sleep(0.5)
    latencies, shown_at = [], None
    for _, line in calls.lines:  # the dialer's own clock for both events
        words = line.split()
        if line.startswith("panel shown"):
            shown_at = int(words[2])
        elif line.startswith("double-click") and shown_at is not None:
            latencies.append((int(words[1]) - shown_at) / 1000)
            shown_at = None
    latencies = latencies[1:]  # the first panel may appear before watching starts
    print(f"latency from the panel appearing to its double-click, {len(latencies)} panels:")
    print_latencies(latencies)


def journey_latency(bench):
    dialer = journey.WebDialer(bench, call_ms=3000)
    _, _, setup_done = journey.set_up(bench, dialer)
    wanted = 12
    deadline = time.monotonic() + 150
    while time.monotonic() < deadline and len(journey.summary(dialer.events(), setup_done)[1]) < wanted:
        time.sleep(0.5)
    _, latencies, strays = journey.summary(dialer.events(), setup_done)
    print(f"latency in Chromium from the painted panel to its double-click, {len(latencies)} panels "
          f"(target 0.8 s; a restart falls into about one panel a minute):")
    print_latencies([latency for _, latency, _ in latencies])
    print(f"  clicks while no panel showed: {len(strays)}")


def print_latencies(latencies):
    print(f"  median {statistics.median(latencies):.3f} s   p95 {p95(latencies):.3f} s   "
          f"max {max(latencies):.3f} s")


if __name__ == "__main__":
    parts = {"capture": capture_cost, "latency": click_latency, "journey": journey_latency,
             "watching": watching_share_and_restarts}
    chosen = sys.argv[2:] or list(parts)
    print("Clerivo benchmark on Xvfb 1920x1080x24")
    for name in chosen:
        with harness.session() as bench:
            parts[name](bench)

#!/usr/bin/env python3
"""Measures Clerivo on a virtual 1920x1080 display (unless a part says otherwise) and prints
the figures:
  start     from exec to the window on screen (median of five starts), the minor page
            faults by then, and what a first write to a page of new memory costs here
  watching  CPU per marker check while watching with the window minimised, Clerivo's and
            the X server's, beside the same job done the common way (a Python loop with a
            full-screen Pillow grab per check and clicks through xdotool)
  screens   the same on screens of 1280x720, 1920x1080, 3840x2160 and 7680x2160, as one
            table: Clerivo, the X server and their sum a check and as a share of a core,
            beside the floor (plain Xlib reading one pixel a frame) and the common way
  restarts  the blind gap at each restart (the old instance's last marker test line to the
            new instance's first) and resident memory and major page faults of each instance
            over RESTARTS restarts
  latency   from a call-result panel appearing to its double-click (the sample dialer)
  journey   the same in Chromium with the web dialer, against the 0.8 s target
  capture   one pixel read and compare, Clerivo's and the X server's CPU
  wine      one BitBlt pixel read and compare under Wine at 1920x1080 and 3840x2160, when
            the Windows build exists
  instances how soon 30 launches 0.1 s apart come down to the newest instance alone

Usage: tools/benchmark.py [build-dir [part ...]]   (builds nothing; scripts/benchmark.sh
builds first). RESTARTS (default 10), WATCH_SECONDS (default 20) and SCREEN_SECONDS
(default 10, for each program on each screen) set the lengths; CLERIVO_WIN32_BUILD_DIR the
Windows build for the wine part. Each part has a D-Bus session
bus of its own, as every desktop session has; SESSION_BUS=0 runs without one, as a bare
virtual display is (Qt's accessibility bridge then has libdbus fork and exec dbus-launch at
the first label of every start, to look for a bus)."""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "demo"))
if len(sys.argv) > 1:
    os.environ["CLERIVO_BUILD_DIR"] = os.path.abspath(sys.argv[1])

import harness  # noqa: E402
import journey  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER_LINES = ("checking color", "checking color too")


def cpu_seconds(pid):
    fields = harness.stat_fields(pid)
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def context_switches(pid):
    """How often the process's threads have given up or been taken off a processor so far;
    on a virtual machine each costs far more than the work between two."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                total += sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
        except OSError:
            pass  # a thread that ended meanwhile
    return total


def resident_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def minor_faults(pid):
    """The process's minor page faults so far: pages mapped in or copied at first touch."""
    return int(harness.stat_fields(pid)[7])


def major_faults(pid):
    """The process's major page faults so far: pages it waited for the disk to read."""
    try:
        return int(harness.stat_fields(pid)[9])
    except OSError:
        return None  # ended meanwhile


def fresh_page_cost():
    """Microseconds for the first write to each page of new anonymous memory: the price of
    every page a start touches for the first time, which a virtual machine can make high."""
    import mmap
    pages = 20000
    memory = mmap.mmap(-1, pages * mmap.PAGESIZE)
    started = time.perf_counter()
    for page in range(pages):
        memory[page * mmap.PAGESIZE] = 1
    cost = (time.perf_counter() - started) / pages * 1e6
    memory.close()
    return cost


def percentile(values, fraction):
    """The value below which that fraction of the values lies (nearest rank, no interpolation)."""
    ordered = sorted(values)
    return ordered[int(fraction * (len(ordered) - 1))]


def p95(values):
    return percentile(values, 0.95)


def client_list_spy(bench):
    """The root window's list of managed windows, each change with its arrival time: the
    window manager adds a window to it as the window is mapped."""
    spy = bench._start(["xprop", "-root", "-spy", "_NET_CLIENT_LIST"], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL)
    return harness.Output(spy.stdout)


def start_to_window(bench):
    changes = client_list_spy(bench)
    time.sleep(0.5)
    times, faults = [], []
    for _ in range(5):
        seen = len(changes.lines)
        data = tempfile.mkdtemp(prefix="start-")
        env = dict(bench.env, LOCALAPPDATA=data)
        started = time.monotonic()
        program = bench._start([harness.PROGRAM], env=env, cwd=bench.work, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        shown = None
        deadline = started + 10
        while shown is None and time.monotonic() < deadline:
            for stamp, line in changes.lines[seen:]:
                seen += 1
                if window_of(bench, line, program.pid):
                    shown = stamp
                    break
            time.sleep(0.01)
        touched = minor_faults(program.pid)
        program.kill()
        program.wait()
        shutil.rmtree(data, ignore_errors=True)
        if shown is not None:
            times.append((shown - started) * 1000)
            faults.append(touched)
        time.sleep(0.5)
    print(f"from exec to the window on screen, {len(times)} starts:")
    print(f"  median {statistics.median(times):.0f} ms   (each: {', '.join(f'{t:.0f}' for t in times)} ms)")
    print(f"  minor page faults by then: median {statistics.median(faults):.0f}; the first write to a page "
          f"of new memory takes {fresh_page_cost():.1f} us on this machine")


def window_of(bench, client_list_line, pid):
    """Whether the list names a window of the process pid."""
    for window in re.findall(r"0x[0-9a-f]+", client_list_line):
        out = bench.x("xprop", "-id", window, "_NET_WM_PID")
        if out.strip().endswith(f"= {pid}"):
            return True
    return False


def marker_checks(output, since, until):
    return sum(1 for stamp, line in output.lines if since <= stamp < until and line in MARKER_LINES)


class Cost:
    """What a run of checks cost: the program's CPU and the X server's, in ms a check, and
    both together as a share of one core over the run."""

    def __init__(self, checks, own, server, seconds):
        self.checks, self.seconds = checks, seconds
        self.own, self.server = own * 1e3 / checks, server * 1e3 / checks
        self.sum = self.own + self.server
        self.own_core = own / seconds * 100
        self.core = (own + server) / seconds * 100


def clerivo_watching(bench, span):
    """Clerivo watching for span seconds with the dialer absent and its window minimised;
    gives its Cost, the window's state and the context switches a check."""
    bench.write_finished_file(harness.NEVER_MATCHING)
    program, output = bench.start_program()
    output.wait_for(lambda line: line == "checking color too", 15, "watching")
    time.sleep(2)
    state = bench.window_state(bench.window_id())
    own, server, start = cpu_seconds(program.pid), cpu_seconds(bench.server.pid), time.monotonic()
    switches = context_switches(program.pid)
    time.sleep(span)
    end = time.monotonic()
    own, server = cpu_seconds(program.pid) - own, cpu_seconds(bench.server.pid) - server
    switches = context_switches(program.pid) - switches
    checks = marker_checks(output, start, end)
    program.kill()
    program.wait()
    return Cost(checks, own, server, end - start), state, switches / checks


def counted_run(bench, command):
    """Runs a program that prints the checks it made and its own CPU seconds first; gives its
    Cost with the X server's CPU meanwhile."""
    server, start = cpu_seconds(bench.server.pid), time.monotonic()
    out = subprocess.run(command, env=bench.env, capture_output=True, text=True, check=True).stdout
    seconds = time.monotonic() - start
    checks, own = out.split()[:2]
    return Cost(int(checks), float(own), cpu_seconds(bench.server.pid) - server, seconds)


def the_common_way(bench, span):
    """The same points and colours watched by tools/pillow_watch.py."""
    return counted_run(bench, ["/usr/bin/python3", os.path.join(HERE, "pillow_watch.py"), str(span),
                               "5", "5", "1,2,3", "9", "9", "1,2,3"])


def the_floor(bench, span):
    """One pixel read a frame with plain Xlib, at the marker's point."""
    return counted_run(bench, [os.path.join(harness.BUILD_DIR, "tests", "pixel_floor"), str(span), "5", "5"])


def watching(bench):
    span = float(os.environ.get("WATCH_SECONDS", "20"))
    clerivo, state, switches = clerivo_watching(bench, span)
    print(f"watching with the dialer absent, window {state.lower()}, {clerivo.checks} marker checks in {span:.0f} s:")
    print(f"  Clerivo    {clerivo.own:.3f} ms CPU a check ({clerivo.own_core:.1f}% "
          f"of a core), {switches:.1f} context switches a check")
    print(f"  X server   {clerivo.server:.3f} ms CPU a check")
    common = the_common_way(bench, span)
    print(f"the common way (Python, a Pillow grab of the whole screen a check), {common.checks} checks:")
    print(f"  Python     {common.own:.3f} ms CPU a check")
    print(f"  X server   {common.server:.3f} ms CPU a check")
    print(f"  with its X server {common.sum / clerivo.sum:.0f} times Clerivo's with its X server")


SCREEN_SIZES = ("1280x720", "1920x1080", "3840x2160", "7680x2160")


def screens():
    """Clerivo, the floor and the common way on Xvfb screens of each size, each with the
    dialer absent; one row a size, the ratio taken of the sums with the X server."""
    span = float(os.environ.get("SCREEN_SECONDS", "10"))
    rows = []
    for size in SCREEN_SIZES:
        with harness.session(screen=f"{size}x24") as bench:
            without_bus_if_asked(bench)
            rows.append((size, clerivo_watching(bench, span)[0], the_floor(bench, span),
                         the_common_way(bench, span)))
    print(f"CPU a check by screen size, ms, and the program with its X server as a share of one core, "
          f"{span:.0f} s each; the floor reads one pixel a frame with plain Xlib, the common way grabs the "
          f"whole screen with Pillow:")
    group = f"{'own':>7} {'X':>7} {'sum':>7} {'core':>6}"
    print(f"  {'':9} | {'Clerivo':^30} | {'floor':^30} | {'the common way':^30} |")
    print(f"  {'screen':9} | {group} | {group} | {group} | Pillow/Clerivo")
    for size, *costs in rows:
        cells = " | ".join(f"{c.own:7.3f} {c.server:7.3f} {c.sum:7.3f} {c.core:5.1f}%" for c in costs)
        print(f"  {size:9} | {cells} | {costs[2].sum / costs[0].sum:8.1f}")
    print("  checks made: " + ", ".join(f"{size} {'/'.join(str(c.checks) for c in costs)}" for size, *costs in rows)
          + " (Clerivo/floor/common)")


def restarts(bench):
    wanted = int(os.environ.get("RESTARTS", "10"))
    bench.write_finished_file(harness.NEVER_MATCHING)
    _, output = bench.start_program()
    memory = {}  # pid -> the latest resident size sampled
    faults = {}  # pid -> the latest count of major page faults sampled
    stop = threading.Event()

    def sample():
        while not stop.is_set():
            for pid in bench.program_instances():
                memory[pid] = resident_mb(pid) or memory.get(pid, 0.0)
                faults[pid] = major_faults(pid) or faults.get(pid, 0)
            time.sleep(0.5)

    shown = []  # when one of Clerivo's windows was on screen, once the person's start had minimised

    def sample_shown():
        while not stop.is_set():
            if instance_starts(output):
                viewable = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Clerivo - "],
                                          env=bench.env, capture_output=True, text=True).stdout.split()
                if viewable:
                    shown.append(time.monotonic())
            time.sleep(VISIBLE_SAMPLE_SECONDS)

    samplers = [threading.Thread(target=sample, daemon=True), threading.Thread(target=sample_shown, daemon=True)]
    for sampler in samplers:
        sampler.start()
    deadline = time.monotonic() + 90 * (wanted + 1)
    while time.monotonic() < deadline and len(instance_starts(output)) < wanted + 1:
        time.sleep(1)
    stop.set()
    for sampler in samplers:
        sampler.join()
    print_gaps("blind gap at each of {} restarts, from line to line: the old instance's last marker test line to "
               "the new instance's first (each line comes right before its read of the screen):", blind_gaps(output))
    starts = instance_starts(output)
    visible = [VISIBLE_SAMPLE_SECONDS * 1000 * sum(1 for at in shown if began <= at < ended)
               for began, ended in zip(starts, starts[1:] + [float("inf")])][1:]
    print(f"restart's visible time (a window of Clerivo's on screen, sampled every "
          f"{VISIBLE_SAMPLE_SECONDS * 1000:.0f} ms) at each of {len(visible)} restarts with the window minimised: "
          + ", ".join(f"{ms:.0f}" for ms in visible) + " ms")
    sizes = [memory[pid] for pid in sorted(memory)]
    print(f"resident memory of each instance, in order: {', '.join(f'{m:.0f}' for m in sizes)} MB")
    print("major page faults of each instance over its life (pages it waited for the disk to read), in order: "
          + ", ".join(str(faults[pid]) for pid in sorted(faults)))


BLIND_GAP_TARGET = 1.15
VISIBLE_SAMPLE_SECONDS = 0.02


def print_gaps(title, gaps):
    """The median with the middle half of the gaps around it and how many met the target:
    single restarts here vary by tens of milliseconds, so the median of ten moves by several."""
    print(title.format(len(gaps)))
    met = sum(1 for gap in gaps if round(gap, 3) <= BLIND_GAP_TARGET)
    print(f"  median {statistics.median(gaps):.3f} s   middle half {percentile(gaps, 0.25):.3f} to "
          f"{percentile(gaps, 0.75):.3f} s   max {max(gaps):.3f} s   "
          f"{met} of {len(gaps)} at or below {BLIND_GAP_TARGET:.2f} s")
    print(f"  (each: {', '.join(f'{gap:.3f}' for gap in gaps)})")


def instance_starts(output):
    return [stamp for stamp, line in output.lines if line.startswith("Newest process found")]


def blind_gaps(output):
    gaps, last_test, waiting = [], None, False
    for stamp, line in output.lines:
        if line.startswith("Newest process found") and last_test is not None:
            waiting = True
        elif line in MARKER_LINES:
            if waiting:
                gaps.append(stamp - last_test)
                waiting = False
            last_test = stamp
    return gaps


def latency(bench):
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
    print(f"reaction, from the panel appearing to its double-click, {len(latencies)} panels:")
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


def thirty_launches(bench):
    bench.write_finished_file(harness.NEVER_MATCHING)
    launched = []
    for _ in range(30):
        launched.append(bench.start_program()[0])
        time.sleep(0.1)
    last_launch = time.monotonic()
    for process in launched[:-1]:
        process.wait(timeout=120)
    print(f"30 launches 0.1 s apart: the newest alone {time.monotonic() - last_launch:.2f} s after the last launch")



def capture(bench):
    out = subprocess.run([os.path.join(harness.BUILD_DIR, "tests", "capture_bench"), "300", str(bench.server.pid)],
                         env=bench.env, capture_output=True, text=True, check=True).stdout
    print(out, end="")


def stale_search(bench):
    """One search for a stale setup: the capture around a point, and the search in it."""
    out = subprocess.run([os.path.join(harness.BUILD_DIR, "tests", "surroundings_bench"), "20"],
                         env=bench.env, capture_output=True, text=True, check=True).stdout
    print(out, end="")


WINE_SCREEN_SIZES = ("1920x1080", "3840x2160")


def wine():
    """The Windows read's CPU a check under Wine, on an Xvfb screen of each size; one Wine
    prefix serves both."""
    program = os.path.join(os.environ.get("CLERIVO_WIN32_BUILD_DIR", ""), "tests", "capture_bench_win32.exe")
    if not os.path.exists(program) or not shutil.which("wine"):
        print("BitBlt pixel read under Wine: no Windows build (set CLERIVO_WIN32_BUILD_DIR)")
        return
    prefix = tempfile.mkdtemp(prefix="bench-wine-")
    try:
        for size in WINE_SCREEN_SIZES:
            with harness.session(screen=f"{size}x24") as bench:
                env = dict(bench.env, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
                if size == WINE_SCREEN_SIZES[0]:
                    subprocess.run(["wineboot", "-i"], env=env, capture_output=True, timeout=180)
                out = subprocess.run(["wine", program, "200"], env=env, capture_output=True, text=True,
                                     timeout=300).stdout
                print(out, end="")
                subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


def with_session_bus():
    return os.environ.get("SESSION_BUS", "1") != "0"


def without_bus_if_asked(bench):
    """Every part has the session bus the harness gives each test, as a desktop has one;
    SESSION_BUS=0 hides it, as on a bare virtual display."""
    if not with_session_bus():
        del bench.env["DBUS_SESSION_BUS_ADDRESS"]


if __name__ == "__main__":
    parts = {"start": start_to_window, "watching": watching, "screens": screens, "restarts": restarts,
             "latency": latency, "capture": capture, "stale": stale_search, "wine": wine,
             "instances": thirty_launches, "journey": journey_latency}
    # These start displays of their own, one for each screen size.
    own_displays = {"screens", "wine"}
    chosen = sys.argv[2:] or list(parts)
    print("Clerivo benchmark on Xvfb 1920x1080x24 unless a part says otherwise, " +
          ("with a session bus of its own" if with_session_bus() else "without a session bus (SESSION_BUS=0)"))
    for name in chosen:
        if name in own_displays:
            parts[name]()
            continue
        with harness.session() as bench:
            without_bus_if_asked(bench)
            parts[name](bench)

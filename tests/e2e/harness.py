"""What the end-to-end tests share: a virtual display of their own, processes tracked by id,
the program's standard output with arrival times, and a few looks at the screen.

Every process a test starts is a descendant of the test (restarted instances too: the test
process is a child subreaper), and all of them are ended by id when the test ends."""

import contextlib
import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

BUILD_DIR = os.environ.get("CLERIVO_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
XORG_CONFIG = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "xorg-dummy.conf"))
SESSION_BUS_CONFIG = os.path.abspath(os.path.join(os.path.dirname(__file__), "session-bus.conf"))

# How long a test waits for what must come (a program started, a window shown, a line
# said), in seconds: enough for a loaded machine. A wait ends as soon as what it waits for
# came, so this bounds only a failing test's time.
PATIENCE = 60
PROGRAM = os.path.join(BUILD_DIR, "Clerivo")


def built_nesting_limit(build_dir):
    """The nesting limit of the program built in build_dir: a test build may lower it
    (CLERIVO_TEST_NESTING_LIMIT), so that the restart it makes comes in seconds; any other
    build, and so every package, has the real one."""
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
            for line in f:
                name, _, value = line.strip().partition("=")
                if name.split(":")[0] == "CLERIVO_TEST_NESTING_LIMIT" and value:
                    return int(value)
    except OSError:
        pass
    return REAL_NESTING_LIMIT


REAL_NESTING_LIMIT = 3000
NESTING_LIMIT = built_nesting_limit(BUILD_DIR)
# The marker tests a second of a watch whose marker does not match: one a frame, at the
# virtual displays' 60 Hz.
MARKER_TESTS_A_SECOND = 60


def restart_period(limit=NESTING_LIMIT):
    """How long, in seconds, a watch whose marker does not match runs on an idle machine
    before the nesting limit restarts it: about 5 s in the test build, 50 s at the real limit."""
    return limit / MARKER_TESTS_A_SECOND


def until_the_restart(limit=NESTING_LIMIT):
    """The patience for the restart that the nesting limit makes, from the program's start:
    a loaded machine watches more slowly. Like PATIENCE, it bounds only a failing test's time."""
    return PATIENCE + 1.8 * restart_period(limit)


UNTIL_THE_RESTART = until_the_restart()
DIALER = os.path.join(BUILD_DIR, "tests", "sample_dialer")


# The colours both sample dialers show: the logo, and the default button away from and
# under the pointer.
LOGO = "(245, 158, 11)"
BUTTON_AWAY = "(22, 163, 74)"
BUTTON_HOVER = "(15, 122, 52)"


def finished_file(marker, button, marker_colour=LOGO, hover=BUTTON_HOVER, away=BUTTON_AWAY):
    """The eight lines a guided setup writes for these two points and colours."""
    return (f"targetX3={marker[0]}\r\ntargetY3={marker[1]}\r\ncollectColor5={marker_colour}\r\n"
            f"collectColor6={marker_colour}\r\ntargetX4={button[0]}\r\ntargetY4={button[1]}\r\n"
            f"collectColor7={hover}\r\ncollectColor8={away}\r\n")


# Points at pixels that never show these colours: the program watches and never clicks.
NEVER_MATCHING = finished_file((5, 5), (9, 9), "(1, 2, 3)", "(1, 2, 3)", "(1, 2, 3)")


def stamps(output, prefix):
    """The arrival times of the output's lines that start with prefix."""
    return [stamp for stamp, line in output.lines if line.startswith(prefix)]


def panels(calls):
    """(shown, hidden) arrival times of each call-result panel that a sample dialer showed
    and took down again; one still up has no pair."""
    hidden = stamps(calls, "panel hidden")
    found = []
    for shown in stamps(calls, "panel shown"):
        gone = next((stamp for stamp in hidden if stamp >= shown), None)
        if gone is not None:
            found.append((shown, gone))
    return found


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command name, the state first; OSError when the
    process is gone."""
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    return stat[stat.rfind(")") + 2:].split()


def process_state(pid):
    """The process state letter from /proc (R, S, Z, ...), or None when it is gone."""
    try:
        return stat_fields(pid)[0]
    except OSError:
        return None


def descendants(root_pid):
    """Ids of every living descendant of root_pid."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = stat_fields(entry)
        except OSError:
            continue
        parents.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [root_pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def executable_name(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        return ""


class Output:
    """Collects a pipe's lines with the monotonic time each arrived."""

    def __init__(self, stream):
        self.lines = []
        self._lock = threading.Lock()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            with self._lock:
                self.lines.append((time.monotonic(), raw.decode(errors="replace").rstrip("\r\n")))

    def texts(self):
        with self._lock:
            return [line for _, line in self.lines]

    def wait_for(self, predicate, timeout, what, after=0):
        """The first line from the after-th on that satisfies predicate, with its arrival time,
        once it came."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self._lock:
                for stamp, line in self.lines[after:]:
                    if predicate(line):
                        return stamp, line
            time.sleep(0.05)
        raise AssertionError(f"timed out after {timeout} s waiting for {what}; output so far: {self.texts()[-20:]}")


@contextlib.contextmanager
def session(use_current_display=False, screen=None):
    """A test's display, data directory and process tracking outside a test (the benchmark
    and the demo), on an Xvfb screen of the given size and depth ("1920x1080x24") when given;
    everything it started is ended when the block ends."""

    class Session(EndToEndTest):
        def runTest(self):
            pass

    Session.use_current_display = use_current_display
    if screen is not None:
        Session.screen = screen
    started = Session()
    started.setUp()
    try:
        yield started
    finally:
        started.tearDown()


class EndToEndTest(unittest.TestCase):
    """Starts Xvfb with openbox on a free display, a session bus and a fresh data directory
    for each test.
    With use_current_display set, it works on the display that DISPLAY names instead; with
    x_server "xorg", on Xorg's dummy driver (a 3840x1080 screen that can hold several
    monitors), and the test is skipped where Xorg cannot start."""

    use_current_display = False
    x_server = "xvfb"
    screen_size = "1920x1080"  # Xvfb's, and the Windows desktop's under Wine
    screen = None  # Xvfb's screen as width x height x depth, when not screen_size at 24 bits
    x_server_args = ()  # more of Xvfb's arguments ("-extension", "XTEST", say)

    def setUp(self):
        self.started = []
        self.work = tempfile.mkdtemp(prefix="e2e-")
        self.data_root = os.path.join(self.work, "appdata")
        self.data_dir = os.path.join(self.data_root, "Clerivo")
        os.makedirs(self.data_root)
        self.audio_file = os.path.join(self.work, "audio.raw")
        self.env = dict(os.environ, LOCALAPPDATA=self.data_root, SDL_AUDIODRIVER="disk",
                        SDL_DISKAUDIOFILE=self.audio_file)
        self.server = None
        if self.use_current_display:
            self.display = os.environ["DISPLAY"]
        elif self.x_server == "xorg":
            self.server, self.display = self._start_xorg()
        else:
            self.server, self.display = self._start_x_server()
        self.env["DISPLAY"] = self.display
        self.bus, self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_session_bus()
        if not self.use_current_display:
            self.before_window_manager()
            self._start(["openbox"])
            # Openbox names its check window on the root once it manages the screen.
            self.wait_until(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                            "the window manager")

    def before_window_manager(self):
        """What a test sets on its display before openbox starts (monitors, say)."""

    def tearDown(self):
        # Everything but the X server at once; the X server by SIGTERM, so that it removes
        # its lock file and socket.
        for pid in descendants(os.getpid()):
            if self.server is None or pid != self.server.pid:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        if self.server is not None:
            self.server.terminate()
        for process in self.started:
            process.wait()
            for stream in (process.stdout, process.stderr):
                if stream:
                    stream.close()
        for pid in descendants(os.getpid()):  # orphans that came to us
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass
        self._reap_orphans()
        shutil.rmtree(self.work, ignore_errors=True)

    def _reap_orphans(self):
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return

    def _start_x_server(self, *screen):
        """Starts Xvfb on a display number it picks itself, so that runs side by side never
        share one; gives the process and the display's name. Without -noreset Xvfb resets
        when its last client leaves and refuses the clients that come meanwhile: openbox,
        started right after a first client had left, failed so on a loaded machine."""
        server, display = self._announced_server(["Xvfb", "-screen", "0",
                                                  *(screen or (self.screen or f"{self.screen_size}x24",)),
                                                  *self.x_server_args, "-noreset", "-nolisten", "tcp"])
        if display is None:
            raise RuntimeError("Xvfb did not start")
        return server, display

    def _start_xorg(self):
        """Starts Xorg with the dummy driver (tests/xorg-dummy.conf) on a display number it
        picks itself; skips the test where Xorg cannot start."""
        if shutil.which("Xorg") is None:
            raise unittest.SkipTest("Xorg is not installed (xserver-xorg-core, xserver-xorg-video-dummy)")
        log = os.path.join(self.work, "xorg.log")
        server, display = self._announced_server(["Xorg", "-config", XORG_CONFIG, "-noreset", "-nolisten", "tcp",
                                                  "-logfile", log])
        if display is None:
            server.wait()
            with open(log, errors="replace") as f:
                errors = [line.strip() for line in f if "(EE)" in line]
            shutil.rmtree(self.work, ignore_errors=True)  # no tearDown after a skip in setUp
            raise unittest.SkipTest(f"Xorg with the dummy driver could not start here: {errors[-3:]}")
        return server, display

    def _announced_server(self, command):
        """Starts an X server that announces its display number (-displayfd), which it does
        right before it takes its first client; gives the process and the display's name, or
        None for the name when it ended first."""
        read_end, write_end = os.pipe()
        server = self._start([command[0], "-displayfd", str(write_end), *command[1:]], pass_fds=(write_end,),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        return server, (f":{number}" if number else None)

    def _start(self, args, **kwargs):
        kwargs.setdefault("env", self.env)
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, **kwargs)
        self.started.append(process)
        return process

    def _start_session_bus(self):
        """A session bus of the test's own, as every desktop has one: without it the first
        program to ask for the bus (Qt's accessibility bridge does) has libdbus launch one
        that outlives the test. Gives the process and the bus's address."""
        socket = os.path.join(self.work, "session-bus")
        bus = self._start(["dbus-daemon", f"--config-file={SESSION_BUS_CONFIG}", "--nofork", "--print-address",
                           f"--address=unix:path={socket}"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        return bus, address

    # --- the programs -----------------------------------------------------------------

    # How the real program and the sample dialer are started (the tests under Wine start
    # the Windows builds).
    program_command = (PROGRAM,)
    dialer_command = (DIALER,)

    def wait_until(self, condition, what, timeout=PATIENCE):
        """Waits until condition() holds: a patience for what must come, never a measure of
        how soon it comes (the benchmark measures that)."""
        end = time.monotonic() + timeout
        while not condition():
            if time.monotonic() >= end:
                raise AssertionError(f"timed out after {timeout} s waiting for {what}")
            time.sleep(0.1)

    def start_program(self, **environment):
        """Starts the real program in its data directory, with these variables changed in its
        environment (DISPLAY, say); gives the process and its output, which restarted
        instances share. Their standard error collects in self.errors."""
        process = self._start([*self.program_command], cwd=self.work, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=dict(self.env, **environment))
        self.errors = Output(process.stderr)
        return process, Output(process.stdout)

    def start_dialer(self, *args, display=None):
        """Starts the sample dialer (on another display when given); gives the process, its
        output, and its marker and default button points."""
        env = self.env if display is None else dict(self.env, DISPLAY=display)
        process = self._start([*self.dialer_command, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              env=env)
        output = Output(process.stdout)
        _, ready = output.wait_for(lambda line: line.startswith("ready"), PATIENCE, "the sample dialer")
        words = ready.split()
        marker = (int(words[2]), int(words[3]))
        button = (int(words[5]), int(words[6]))
        return process, output, marker, button

    def wait_for_listener(self, output, step, after=0):
        """Waits until the guided setup's step (1 or 2) listens, as it says on standard output:
        a right-click made from then on is heard. after: how many of the output's lines to pass
        over (those of an earlier setup, since restarted instances share one output)."""
        output.wait_for(lambda line: line == f"listening for step {step}", PATIENCE, f"the step-{step} listener",
                        after)

    def answer_the_setup(self, output, marker, button, panel_shown=None):
        """Answers the guided setup's two requests with right-clicks on these points, as a
        user would, the second once panel_shown() holds when given; gives the program's window."""
        output.wait_for(lambda line: line == "passing to check coords", PATIENCE, "the sweep")
        window = self.window_id()
        self.wait_for_state(window, "Normal", PATIENCE)
        self.wait_for_listener(output, 1)
        self.right_click(marker)
        self.wait_for_listener(output, 2)
        if panel_shown is not None:
            self.wait_until(panel_shown, "a call-result panel")
        self.right_click(button)
        return window

    def assert_each_panel_double_clicked_once(self, calls):
        """Every panel that the sample dialer showed and took down again got exactly one
        double-click while it was up; gives the panels."""
        clicks = stamps(calls, "double-click")
        found = panels(calls)
        for number, (shown, hidden) in enumerate(found):
            self.assertEqual(len([c for c in clicks if shown <= c <= hidden]), 1, f"panel {number} of {len(found)}")
        return found

    def program_instances(self):
        return [pid for pid in descendants(os.getpid()) if executable_name(pid) == "Clerivo"]

    def write_finished_file(self, content):
        os.makedirs(self.data_dir, exist_ok=True)
        with open(os.path.join(self.data_dir, "ClerivoCoordinates.tmp"), "wb") as f:
            f.write(content.encode())

    # --- the screen ---------------------------------------------------------------------

    def x(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, check=True).stdout

    def keyboard_window(self):
        """The name of the window that has the keyboard."""
        return self.x("xdotool", "getwindowfocus", "getwindowname").strip()

    def right_click(self, point):
        """As a hand does it: the pointer rests on the spot (a page shows its hover look)
        before the button goes down."""
        self.x("xdotool", "mousemove", str(point[0]), str(point[1]))
        time.sleep(0.4)
        self.x("xdotool", "click", "3")

    def window_id(self, timeout=PATIENCE):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            result = subprocess.run(["xdotool", "search", "--name", "^Clerivo - "], env=self.env,
                                    capture_output=True, text=True)
            ids = result.stdout.split()
            if ids:
                return ids[-1]
            time.sleep(0.1)
        raise AssertionError("the window did not appear")

    def window_state(self, window):
        out = self.x("xprop", "-id", window, "WM_STATE")
        return "Iconic" if "Iconic" in out else "Normal" if "Normal" in out else "Withdrawn"

    def wait_for_state(self, window, state, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.window_state(window) == state:
                return time.monotonic()
            time.sleep(0.05)
        raise AssertionError(f"window never became {state}")

    def bring_back(self, window):
        """As the user brings the minimised window back: it is shown and drawn."""
        self.x("wmctrl", "-i", "-a", window)
        self.wait_for_state(window, "Normal", PATIENCE)
        # Drawn, and long enough on screen for "Reset Coordinates" to take a press.
        time.sleep(1.2)

    def asks_for_attention(self, window):
        """Whether the window asks for attention both ways that taskbars and docks read: the
        window manager keeps _NET_WM_STATE_DEMANDS_ATTENTION in its state, and its WM_HINTS
        carry the urgency hint."""
        state = self.x("xprop", "-id", window, "_NET_WM_STATE")
        hints = self.x("xprop", "-id", window, "WM_HINTS")
        demands, urgent = "_NET_WM_STATE_DEMANDS_ATTENTION" in state, "urgency" in hints
        self.assertEqual(demands, urgent, f"one of the two signs alone: {state!r} {hints!r}")
        return demands

    def status_pixels(self, window):
        """The status box at the top of the right column."""
        x, y, _, _ = self.client_geometry(window)
        return self.pixels(x + 1000 - 260, y + 10, 250, 60)

    def panel_pixels(self, window):
        """The image panel under the status box."""
        x, y, _, _ = self.client_geometry(window)
        return self.pixels(x + 1000 - 260, y + 90, 250, 420)

    def console_pixels(self, window):
        """The upper part of the console, where the first lines are."""
        x, y, _, _ = self.client_geometry(window)
        return self.pixels(x + 10, y + 30, 720, 200)

    def press_reset(self, window):
        """Clicks "Reset Coordinates", centred under the window's main area."""
        x, y, width, height = self.client_geometry(window)
        self.x("xdotool", "mousemove", str(x + width // 2), str(y + height - 12), "click", "1")

    def pixels(self, x, y, width, height):
        """The screen's RGB triples in a rectangle, row by row."""
        raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8",
                              "rgb:-"], env=self.env, capture_output=True, check=True).stdout
        return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]

    def colour_at(self, point):
        """The colour the screen shows at a point, written as the stored colours are."""
        return str(self.pixels(point[0], point[1], 1, 1)[0])

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)

    def client_geometry(self, window):
        """Where the window's client area is on the screen, and its size."""
        values = {}
        for line in self.x("xwininfo", "-id", window).splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]))

    def frame_extents(self, window):
        out = self.x("xprop", "-id", window, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = (int(v) for v in out.split("=")[1].split(","))
        return left, right, top, bottom

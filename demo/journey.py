"""The agent's journey with the web dialer in Chromium, shared by the journey test and the
demo: serve the page, show it in kiosk mode, start Clerivo, set it up with the two
right-clicks a user would make, and read back what the page reported."""

import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness import BUTTON_AWAY, LOGO, PATIENCE, Output  # noqa: E402

CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--test-type", "--noerrdialogs",
                  "--disable-features=Translate", "--password-store=basic"]


class WebDialer:
    """The web dialer in Chromium: full screen (kiosk mode), or with window=(x, y, width,
    height) in an application window of that place and size, as an agent may keep it."""

    def __init__(self, session, call_ms=4000, window=None):
        self.session = session
        server = session._start([sys.executable, os.path.join(HERE, "server.py")], stdout=subprocess.PIPE)
        _, line = Output(server.stdout).wait_for(lambda l: l.startswith("serving"), PATIENCE, "the dialer's server")
        self.port = int(line.split()[1])
        profile = tempfile.mkdtemp(prefix="chromium-", dir=session.work)
        page = f"http://127.0.0.1:{self.port}/index.html?call={call_ms}"
        shown = ["--kiosk", page] if window is None else [
            f"--window-position={window[0]},{window[1]}", f"--window-size={window[2]},{window[3]}", f"--app={page}"]
        session._start(["chromium", *CHROMIUM_FLAGS, f"--user-data-dir={profile}", *shown],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.logo, self.default_button = self.settled_layout()

    def events(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/events", timeout=5) as response:
            return json.loads(response.read())

    def settled_layout(self):
        """The logo's and the default button's points from the page's latest layout, once
        that has stood for a moment and the screen agrees: the logo point shows the logo."""
        end = time.monotonic() + PATIENCE
        before = None
        while True:
            latest = max((e for e in self.events() if e["event"] == "layout"), key=lambda e: e["layout"], default=None)
            if latest is not None:
                shown = self.session.colour_at(latest["logo"])
                if latest == before and shown == LOGO:
                    return tuple(latest["logo"]), tuple(latest["default"])
            if time.monotonic() >= end:
                raise AssertionError("the page never told where its logo is" if latest is None else
                                     f"the page's logo point {tuple(latest['logo'])} shows {shown} on the screen, "
                                     f"not the logo's {LOGO}; the page's latest layout: {latest}")
            before = latest
            time.sleep(0.5)

    def wait_for(self, predicate, timeout, what):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = [e for e in self.events() if predicate(e)]
            if found:
                return found[0]
            time.sleep(0.2)
        raise AssertionError(f"timed out waiting for {what}")


def set_up(session, dialer):
    """Starts Clerivo with no coordinates and answers its two requests as a user would.
    Gives the program's process and output, and the page time when setup was done."""
    process, output = session.start_program()
    output.wait_for(lambda line: line == "passing to check coords", PATIENCE, "the instance sweep")
    window = session.window_id()
    session.wait_for_state(window, "Normal", PATIENCE)
    session.wait_for_listener(output, 1)
    expect_on_screen(session, dialer.logo, LOGO, "the dialer's logo")
    session.right_click(dialer.logo)
    session.wait_for_listener(output, 2)  # once the menu is dismissed
    dialer.wait_for(lambda e: e["event"] == "panel", PATIENCE, "a call-result panel")
    expect_on_screen(session, dialer.default_button, BUTTON_AWAY, "the dialer's default button")
    session.right_click(dialer.default_button)
    output.wait_for(lambda line: line == "found", PATIENCE, "the finished coordinates")
    return process, output, int(time.time() * 1000)


def expect_on_screen(session, point, colour, what):
    """Fails at once, naming what was there instead, when the point to be right-clicked
    does not show what the user would click."""
    shown = session.colour_at(point)
    if shown != colour:
        raise AssertionError(f"{what} at {point} should show {colour} on the screen but shows {shown}")


def stored_setup(session):
    """What the finished setup stored: the coordinates file in the data directory."""
    with open(os.path.join(session.data_dir, "ClerivoCoordinates.tmp"), "rb") as f:
        return f.read().decode()


def summary(events, since_ms):
    """Panels shown after since_ms with the latency of their disposition, and stray clicks."""
    panels = {e["call"]: e for e in events if e["event"] == "panel" and e["shown"] >= since_ms}
    dispositions = {e["call"]: e for e in events if e["event"] == "disposition"}
    latencies = []
    for call, panel in sorted(panels.items()):
        if call in dispositions:
            latencies.append((call, (dispositions[call]["t"] - panel["shown"]) / 1000, dispositions[call]))
    strays = [e for e in events if e["event"] == "stray-click" and e["t"] >= since_ms]
    return panels, latencies, strays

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

from harness import PATIENCE, Output  # noqa: E402

CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--test-type", "--noerrdialogs",
                  "--disable-features=Translate", "--password-store=basic"]


class WebDialer:
    def __init__(self, session, call_ms=4000):
        self.session = session
        server = session._start([sys.executable, os.path.join(HERE, "server.py")], stdout=subprocess.PIPE)
        _, line = Output(server.stdout).wait_for(lambda l: l.startswith("serving"), PATIENCE, "the dialer's server")
        self.port = int(line.split()[1])
        profile = tempfile.mkdtemp(prefix="chromium-", dir=session.work)
        session._start(["chromium", *CHROMIUM_FLAGS, f"--user-data-dir={profile}", "--kiosk",
                        f"http://127.0.0.1:{self.port}/index.html?call={call_ms}"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        layout = self.wait_for(lambda e: e["event"] == "layout", PATIENCE, "the page")
        self.logo = tuple(layout["logo"])
        self.default_button = tuple(layout["default"])

    def events(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/events", timeout=5) as response:
            return json.loads(response.read())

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
    time.sleep(1.0)  # step 1 is listening once the window is back
    session.right_click(dialer.logo)
    time.sleep(3.0)  # the menu is dismissed and step 2 starts listening
    dialer.wait_for(lambda e: e["event"] == "panel", PATIENCE, "a call-result panel")
    session.right_click(dialer.default_button)
    output.wait_for(lambda line: line == "found", PATIENCE, "the finished coordinates")
    return process, output, int(time.time() * 1000)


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

"""An agent's day in a real browser on a busy PC: Chromium in a normal window with the sample
web dialer beside the agent's notes window, everything on two cores that two busy loops keep
loaded. Guided setups in a row store the dialer's hover and away colours, the hover colours
those of the page under the resting pointer, not of the menu that the right-click opens; typing while panels are
double-clicked loses next to no keys to the dialer; the pointer goes back where the agent left
it after every double-click."""

import os
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "demo"))

import journey  # noqa: E402
from harness import (BUILD_DIR, BUTTON_AWAY, BUTTON_HOVER, LOGO, PATIENCE, PROGRAM, EndToEndTest, Output,  # noqa: E402
                     finished_file)

NOTES_WINDOW = os.path.join(BUILD_DIR, "tests", "notes_window")
LETTERS = "abcdefghijklmnopqrstuvwxyz"
# Two cores of those this test may use, shared by the busy loops, the browser, the notes window,
# the typing and Clerivo.
CORES = ",".join(str(core) for core in sorted(os.sched_getaffinity(0))[:2])
# Right of Clerivo's window (1000x600, centred on the 1920x1080 screen), which stays on top in
# the setup's step 2; the notes window is at (50, 50), 500x300.
DIALER_WINDOW = (1480, 60, 440, 760)
# Where the agent's hand leaves the pointer: in the notes window.
RESTING = (300, 200)


class BrowserDayTest(EndToEndTest):
    program_command = ("taskset", "-c", CORES, PROGRAM)

    def setUp(self):
        super().setUp()
        for _ in range(2):
            self._start(["taskset", "-c", CORES, "sh", "-c", "while :; do :; done"])

    def dialer(self, call_ms):
        return journey.WebDialer(self, call_ms=call_ms, window=DIALER_WINDOW, cores=CORES)

    def test_six_setups_in_a_row_store_the_hover_and_away_colours(self):
        dialer = self.dialer(call_ms=1000)
        finished = os.path.join(self.data_dir, "ClerivoCoordinates.tmp")
        for setup in range(1, 7):
            process, output = self.start_program()
            try:
                self.answer_the_setup(output, dialer.logo, dialer.default_button, panel_shown=lambda: (
                    self.colour_at(dialer.default_button) == BUTTON_AWAY))
                output.wait_for(lambda line: line == "found", PATIENCE, "the finished coordinates")
                # The points, and the colours each shows with the pointer resting on it (the
                # logo has no hover look) and with the pointer away, in the setup's order; never
                # the white of the browser's menu, which on these busy cores it may draw before
                # the right-press is read.
                stored = [line.split("=") for line in journey.stored_setup(self).splitlines()]
                expected = [("targetX3", dialer.logo[0]), ("targetY3", dialer.logo[1]), ("collectColor5", LOGO),
                            ("collectColor6", LOGO), ("targetX4", dialer.default_button[0]),
                            ("targetY4", dialer.default_button[1]), ("collectColor7", BUTTON_HOVER),
                            ("collectColor8", BUTTON_AWAY)]
                self.assertEqual(stored, [[key, str(value)] for key, value in expected], f"setup {setup}")
            finally:
                process.kill()
                process.wait()
                self.wait_until(lambda: not self.program_instances(), "the program gone")
                if os.path.exists(finished):
                    os.remove(finished)

    def test_typing_while_panels_are_double_clicked_loses_next_to_no_keys_and_keeps_the_pointer(self):
        dialer = self.dialer(call_ms=1500)
        notes = self._start(["taskset", "-c", CORES, NOTES_WINDOW], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
        arrived = Output(notes.stdout)
        arrived.wait_for(lambda line: line == "ready", PATIENCE, "the notes window")
        self.x("xdotool", "mousemove", str(RESTING[0]), str(RESTING[1]))
        self.write_finished_file(finished_file(dialer.logo, dialer.default_button))
        _, output = self.start_program()
        output.wait_for(lambda line: line == "checking color", PATIENCE, "the watch")
        self.wait_until(lambda: self.keyboard_window() == "Call Notes", "the keyboard with the notes window")
        since = int(time.time() * 1000)

        stop, typed, pointer = threading.Event(), [], []

        def type_notes():
            # About 20 keys a second, in numbered runs, into whatever window has the keyboard.
            number = 0
            while not stop.is_set():
                run = f"{number:04d}{LETTERS}"
                subprocess.run(["taskset", "-c", CORES, "xdotool", "type", "--delay", "50", run], env=self.env,
                               check=True)
                typed.append(run)
                number += 1

        def watch_pointer():
            while not stop.is_set():
                shell = self.x("xdotool", "getmouselocation", "--shell")
                values = dict(line.split("=") for line in shell.split())
                pointer.append((int(values["X"]), int(values["Y"])))
                time.sleep(0.1)

        workers = [threading.Thread(target=type_notes), threading.Thread(target=watch_pointer)]
        for worker in workers:
            worker.start()
        dispositions = lambda: [e for e in dialer.events() if e["event"] == "disposition" and e["t"] >= since]
        try:
            self.wait_until(lambda: len(dispositions()) >= 10, "10 double-clicks", timeout=150)
        finally:
            stop.set()
            for worker in workers:
                worker.join()

        expected = "".join(typed)
        received = lambda: "".join(line[len("typed "):] for line in arrived.texts() if line.startswith("typed "))
        at_dialer = lambda: [e for e in dialer.events() if e["event"] == "key" and e["t"] >= since]
        self.wait_until(lambda: len(received()) + len(at_dialer()) >= len(expected), "the last keys", timeout=30)
        self.assertGreater(len(expected), 300)
        clicks = sorted(e["t"] for e in dispositions())
        lost = len(expected) - len(received())
        # Each key that went to the dialer, by the double-click it came with. The first press
        # activates the dialer's window; a busy page may handle a key typed then before the
        # second press, which is when it counts the disposition: a key up to a second before a
        # disposition belongs to it.
        per_click = [0] * len(clicks)
        for key in at_dialer():
            before = [i for i, t in enumerate(clicks) if t <= key["t"] + 1000]
            self.assertTrue(before, f"a key reached the dialer before any double-click: {key}, clicks at {clicks}")
            per_click[before[-1]] += 1
        self.assertLessEqual(max(per_click), 2, f"keys at the dialer by double-click: {per_click}")
        self.assertLessEqual(lost, len(clicks), f"{lost} of {len(expected)} keys lost at {len(clicks)} double-clicks; "
                                                f"at the dialer by double-click: {per_click}")

        # The pointer was only ever where the agent left it or on the button, never in the
        # corner, and it is back with the agent now.
        self.assertEqual(set(pointer) - {RESTING, dialer.default_button}, set(), "the pointer went elsewhere")
        self.assertIn(dialer.default_button, pointer)
        self.wait_until(lambda: self.x("xdotool", "getmouselocation").startswith(f"x:{RESTING[0]} y:{RESTING[1]} "),
                        "the pointer back where the agent left it")


if __name__ == "__main__":
    unittest.main()

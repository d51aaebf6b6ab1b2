"""A setup gone stale, found from the screen, beside the web dialer in Chromium: another window
over the dialer asks for nothing, a moved browser window and a zoomed page are said once, with
what to do, and the window asks for attention until the point shows again."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "demo"))

import journey  # noqa: E402
from harness import BUILD_DIR, PATIENCE, EndToEndTest, Output, finished_file  # noqa: E402

NOTES = os.path.join(BUILD_DIR, "tests", "notes_window")
AFTER = "press Reset Coordinates and point again"


class StaleSetupTest(EndToEndTest):
    def dispositions(self, dialer):
        return len([e for e in dialer.events() if e["event"] == "disposition"])

    def wait_for_dispositions(self, dialer, more):
        wanted = self.dispositions(dialer) + more
        self.wait_until(lambda: self.dispositions(dialer) >= wanted, f"{more} more dispositions")

    def stale_lines(self, output, after=0):
        return [line for line in output.texts()[after:] if line.endswith(AFTER)]

    def test_a_covered_dialer_asks_nothing_a_moved_window_and_a_zoomed_page_are_said(self):
        dialer = journey.WebDialer(self, call_ms=2000, window=(100, 100, 1200, 800))
        # A setup made before the surroundings were kept: they are learnt at the first matches.
        coordinates = finished_file(dialer.logo, dialer.default_button)
        self.write_finished_file(coordinates)
        setup_done = int(time.time() * 1000)
        _, output = self.start_program()
        self.wait_for_dispositions(dialer, 2)
        browser = self.x("xdotool", "search", "--name", "Sample Dialer").split()[0]

        # Another window over the whole dialer for two and a half minutes: the marker does not
        # show, and its surroundings show nowhere.
        notes = self._start([NOTES], stdout=subprocess.PIPE)
        Output(notes.stdout).wait_for(lambda line: line == "ready", PATIENCE, "the notes window")
        self.x("wmctrl", "-r", "Call Notes", "-b", "add,fullscreen")
        time.sleep(150)
        self.assertEqual(self.stale_lines(output), [])
        self.assertFalse(self.asks_for_attention(self.window_id()))
        notes.kill()
        self.wait_for_dispositions(dialer, 1)

        # The browser window moved: said once, with what to do, and the window asks.
        said = len(output.texts())
        self.x("xdotool", "windowmove", "--sync", browser, "260", "190")
        self.wait_until(lambda: self.stale_lines(output, said), "the line about the moved window", 100)
        line = self.stale_lines(output, said)[0]
        self.assertRegex(line, r"^The dialer marker no longer shows its colour at \(\d+, \d+\), but what surrounds "
                               r"it shows at \(\d+, \d+\): the browser window or the page seems to have moved\. ")
        window = self.window_id()
        self.wait_until(lambda: self.asks_for_attention(window), "the request for attention")
        self.assertEqual(self.window_state(window), "Iconic", "shown for it")

        # Put back where it was made (100, 100): the marker shows again, the request ends and
        # the calls are dispositioned.
        self.x("xdotool", "windowmove", "--sync", browser, "100", "100")
        self.wait_until(lambda: not self.asks_for_attention(self.window_id()), "the request to end")
        self.wait_for_dispositions(dialer, 1)
        self.assertEqual(len(self.stale_lines(output, said)), 1, "said once")

        # The page zoomed (Ctrl and + twice): the default button moves and grows while the
        # marker still shows; said within three minutes.
        said = len(output.texts())
        self.x("xdotool", "windowactivate", "--sync", browser)
        self.x("xdotool", "key", "--clearmodifiers", "ctrl+plus")
        self.x("xdotool", "key", "--clearmodifiers", "ctrl+plus")
        self.wait_until(lambda: self.stale_lines(output, said), "the line about the zoomed page", 180)
        self.assertRegex(self.stale_lines(output, said)[0],
                         r"^The default button no longer shows its colour at \(\d+, \d+\), but what surrounds it "
                         r"shows at \(\d+, \d+\) at 125 % of its size: the page seems to be zoomed\. ")
        self.wait_until(lambda: self.asks_for_attention(self.window_id()), "the request for attention")

        _, _, strays = journey.summary(dialer.events(), setup_done)
        self.assertEqual(strays, [], "clicks while no panel was shown")
        self.assertEqual(journey.stored_setup(self), coordinates, "the coordinates file as the setup wrote it")
        self.assertTrue(os.path.exists(os.path.join(self.data_dir, "ClerivoSurroundings.tmp")))


if __name__ == "__main__":
    unittest.main()

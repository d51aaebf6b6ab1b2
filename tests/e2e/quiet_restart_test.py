"""Restarts the agent never sees: the new instance's window starts as the old one's stood
(minimised: never on screen; shown: in the same place), every press of the agent's reaches
the agent's own window across restarts, and "Reset Coordinates" takes no press meant for
something else, made right after the window appeared."""

import os
import subprocess
import threading
import time
import unittest

from harness import NEVER_MATCHING, PATIENCE, UNTIL_THE_RESTART, EndToEndTest

MIDDLE = (960, 540)


class Restarts:
    """What the restart tests share."""

    def kills(self, output):
        return [line for line in output.texts() if line.startswith("Killing old process: PID ")]

    def wait_for_restarts(self, output, count):
        self.wait_until(lambda: len(self.kills(output)) >= count, f"{count} restarts",
                        timeout=UNTIL_THE_RESTART * count)

    def start_watching(self):
        """The agent's start: the window shows, then minimises before the sweep."""
        self.write_finished_file(NEVER_MATCHING)
        first, output = self.start_program()
        output.wait_for(lambda line: line == "passing to check coords", PATIENCE, "the sweep")
        window = self.window_id()
        self.wait_for_state(window, "Iconic", PATIENCE)
        return first, output, window

    def assert_the_window_stays_shown_and_in_place(self, place, restarts=2):
        """The agent brings the window back and moves it to place: every restart keeps it
        shown there."""
        first, output, window = self.start_watching()
        self.bring_back(window)
        self.x("xdotool", "windowmove", window, str(place[0]), str(place[1]))
        self.wait_until(lambda: abs(self.client_geometry(window)[0] - place[0]) < 50, "the move")
        time.sleep(0.5)
        placed = self.client_geometry(window)
        for restart in range(1, restarts + 1):
            self.wait_for_restarts(output, restart)
            self.wait_until(lambda: self.window_id() != window, "the new instance's window")
            newest = self.window_id()
            # The sweep, which ended the old instance, comes after the minimise the start would
            # make: the new window is shown, where the old one was.
            self.assertEqual(self.window_state(newest), "Normal")
            self.assertEqual(self.client_geometry(newest), placed)
            window = newest
        self.assertEqual(len(self.program_instances()), 1)

    def viewable_windows(self):
        """Clerivo's windows that are on screen (mapped and viewable) now."""
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Clerivo - "], env=self.env,
                              capture_output=True, text=True).stdout.split()

class QuietRestartTest(Restarts, EndToEndTest):
    def test_a_minimised_window_never_shows_and_every_press_reaches_the_agents_window(self):
        # The agent's own window fills the screen.
        _, presses, _, _ = self.start_dialer("steady")
        self.x("wmctrl", "-r", "Sample Dialer", "-b", "add,fullscreen")
        self.wait_until(lambda: self.colour_at(MIDDLE) == "(229, 231, 235)", "the agent's window over the screen")
        _, output, _ = self.start_watching()

        stop = threading.Event()
        seen_viewable = []

        def sample():
            while not stop.is_set():
                viewable = self.viewable_windows()
                if viewable:
                    seen_viewable.append((time.monotonic(), viewable))
                time.sleep(0.05)

        sampler = threading.Thread(target=sample)
        sampler.start()
        sent = 0
        try:
            end = time.monotonic() + UNTIL_THE_RESTART * 3
            while len(self.kills(output)) < 3 and time.monotonic() < end:
                self.x("xdotool", "mousemove", str(MIDDLE[0]), str(MIDDLE[1]), "click", "1")
                sent += 1
                time.sleep(0.1)
        finally:
            stop.set()
            sampler.join()
        self.assertGreaterEqual(len(self.kills(output)), 3, output.texts()[-10:])
        self.assertEqual(seen_viewable, [], "Clerivo's window was on screen during a restart")
        received = lambda: [line for line in presses.texts() if line.startswith("press ")]
        self.wait_until(lambda: len(received()) >= sent, f"{sent} presses in the agent's window")
        self.assertEqual(len(received()), sent)
        self.assertEqual(len(self.program_instances()), 1)

    def test_a_window_the_agent_brought_back_and_moved_stays_shown_and_in_place(self):
        self.assert_the_window_stays_shown_and_in_place((120, 90))

    def test_reset_takes_no_press_made_right_after_the_window_appeared(self):
        _, output, window = self.start_watching()
        finished = os.path.join(self.data_dir, "ClerivoCoordinates.tmp")
        for attempt in range(5):
            self.x("wmctrl", "-i", "-a", window)
            shown = self.wait_for_state(window, "Normal", PATIENCE)
            self.press_reset(window)
            if time.monotonic() - shown < 0.8:
                break
            # The machine was too slow to press within the first second: hide it and try again.
            self.x("xdotool", "windowminimize", window)
            self.wait_for_state(window, "Iconic", PATIENCE)
        else:
            self.skipTest("no press within the window's first second on this machine")
        time.sleep(2.0)
        self.assertTrue(os.path.exists(finished), "a press in the window's first second reset the setup")
        self.assertEqual(self.kills(output), [])

        # Meant: the agent presses again once the window has been there for a while.
        self.press_reset(window)
        self.wait_until(lambda: not os.path.exists(finished), "the coordinates file deleted")
        self.wait_for_restarts(output, 1)


class TwoMonitorRestartTest(Restarts, EndToEndTest):
    """Two monitors side by side on Xorg's dummy driver, the primary on the right."""

    x_server = "xorg"

    def before_window_manager(self):
        self.x("xrandr", "--setmonitor", "LEFT", "1920/508x1080/286+0+0", "none")
        self.x("xrandr", "--setmonitor", "*RIGHT", "1920/508x1080/286+1920+0", "DUMMY0")

    def test_a_window_moved_to_the_other_monitor_stays_there(self):
        self.assert_the_window_stays_shown_and_in_place((300, 200), restarts=1)


if __name__ == "__main__":
    unittest.main()

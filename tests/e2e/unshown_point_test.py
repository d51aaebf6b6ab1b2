"""A stored point that the screen does not hold (a monitor unplugged, the resolution
lowered): the program says so in its console and waits, with no restart and no click, and
goes on by itself once the screen holds the point again."""

import time
import unittest

from harness import PATIENCE, EndToEndTest, finished_file, restart_period

WARNING_COLOUR = (0xff, 0x00, 0x00)


class UnshownPointTest(EndToEndTest):
    def test_a_button_point_beyond_the_screens_edge_makes_it_wait_without_restarting(self):
        dialer, calls, marker, _ = self.start_dialer("steady")
        self.write_finished_file(finished_file(marker, (2500, 300)))
        first, output = self.start_program()
        output.wait_for(lambda line: line == "checking color", PATIENCE, "the watch")
        # Twice as long as a watch takes to reach its nesting limit: the wait opens no levels.
        time.sleep(2 * restart_period())
        self.assertIsNone(first.poll(), "the first instance still watches")
        self.assertEqual(self.program_instances(), [first.pid], "no other instance was started")
        self.assertEqual(output.texts().count("passing to check coords"), 1)
        self.assertEqual([line for line in calls.texts() if line.startswith("double-click")], [])
        # The marker matched and no marker test failed: the one warning line in the console
        # is the one that names the point.
        window = self.window_id()
        self.bring_back(window)
        self.assertIn(WARNING_COLOUR, self.console_pixels(window), "the warning line in its colour")



class ShrunkScreenTest(EndToEndTest):
    """On Xorg's dummy driver, whose 3840x1080 screen RandR can resize."""

    x_server = "xorg"

    def starts(self, output):
        return [stamp for stamp, line in output.lines if line.startswith("Newest process found")]

    def test_a_screen_shrunk_under_the_watch_and_grown_back_needs_no_restart(self):
        dialer, calls, marker, button = self.start_dialer("calls", "--call-ms", "1500", "--panel-ms", "9000",
                                                          "--at", "2400,100")
        self.assertGreater(marker[0], 1920)
        self.write_finished_file(finished_file(marker, button))
        _, output = self.start_program()
        calls.wait_for(lambda line: line.startswith("double-click"), PATIENCE, "a first double-click")
        self.x("xrandr", "-s", "1920x1080")
        shrunk = time.monotonic()
        time.sleep(8)
        self.x("xrandr", "-s", "3840x1080")
        grown = time.monotonic()
        self.assertEqual([s for s in self.starts(output) if shrunk <= s <= grown], [], "no restart meanwhile")
        self.assertEqual([s for s, l in calls.lines if l.startswith("double-click") and shrunk + 1 <= s <= grown], [])
        self.wait_until(lambda: [s for s, l in calls.lines if l.startswith("double-click") and s > grown],
                        "clicks that resume by themselves")


if __name__ == "__main__":
    unittest.main()

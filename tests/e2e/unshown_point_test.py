"""A stored point that the screen does not hold (a monitor unplugged, the resolution
lowered): the program says so in its console and waits, with no restart and no click."""

import time
import unittest

from harness import EndToEndTest, finished_file

WARNING_COLOUR = (0xff, 0x00, 0x00)


class UnshownPointTest(EndToEndTest):
    def test_a_button_point_beyond_the_screens_edge_makes_it_wait_without_restarting(self):
        dialer, calls, marker, _ = self.start_dialer("steady")
        self.write_finished_file(finished_file(marker, (2500, 300)))
        first, output = self.start_program()
        output.wait_for(lambda line: line == "checking color", 60, "the watch")
        time.sleep(60)
        self.assertIsNone(first.poll(), "the first instance still watches")
        self.assertEqual(self.program_instances(), [first.pid], "no other instance was started")
        self.assertEqual(output.texts().count("passing to check coords"), 1)
        self.assertEqual([line for line in calls.texts() if line.startswith("double-click")], [])
        # The marker matched and no marker test failed: the one warning line in the console
        # is the one that names the point.
        window = self.window_id()
        self.bring_back(window)
        self.assertIn(WARNING_COLOUR, self.console_pixels(window), "the warning line in its colour")


if __name__ == "__main__":
    unittest.main()

"""A failure that every new instance meets again (an X server without XTEST, an 8-bit screen):
the restarts slow down instead of storming, each new window stays minimised, and the reason
is in the console's log line, on standard output and in the start-error log."""

import os
import time
import unittest

from harness import PATIENCE, EndToEndTest, finished_file

# How long the test watches the restarts: without a back-off a failing instance restarts
# about every 1.3 s, some 23 times in this span; with one (1, 2, 4, 8, 16 s) about 5 times.
SPAN = 30
MOST_STARTS = 8


class FailureStreak:
    reason = ""

    def test_the_restarts_slow_down_and_say_why(self):
        _, _, marker, button = self.start_dialer("steady")
        self.write_finished_file(finished_file(marker, button))
        _, output = self.start_program()
        output.wait_for(lambda line: line == "checking color", PATIENCE, "the watch")
        began = time.monotonic()
        seen = set()
        while time.monotonic() - began < SPAN:
            seen.update(self.program_instances())
            time.sleep(0.1)
        self.assertGreaterEqual(len(seen), 2, "no restart at all")
        self.assertLessEqual(len(seen), MOST_STARTS, f"{len(seen)} instances in {SPAN} s")
        said = [line for line in output.texts() if self.reason in line]
        self.assertTrue(said, f"standard output never said {self.reason!r}: {output.texts()[-10:]}")
        with open(os.path.join(self.data_dir, "ClerivoStartErrors.log"), errors="replace") as f:
            log = f.read()
        self.assertIn(" Watching failed: ", log)
        self.assertIn(self.reason, log)
        self.assertLessEqual(len(self.program_instances()), 1)


class NoXtestTest(FailureStreak, EndToEndTest):
    x_server_args = ("-extension", "XTEST")
    reason = "the X server has no XTEST extension"


class EightBitScreenTest(FailureStreak, EndToEndTest):
    screen = "1920x1080x8"
    reason = "unsupported screen format"


if __name__ == "__main__":
    unittest.main()

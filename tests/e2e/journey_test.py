"""The whole journey in a real browser: Chromium shows the web dialer, the real program is
set up by two right-clicks and then dispositions every call within 0.8 s."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "demo"))

import journey  # noqa: E402
from harness import EndToEndTest, finished_file  # noqa: E402


class JourneyTest(EndToEndTest):
    def test_five_calls_are_dispositioned_by_double_click(self):
        dialer = journey.WebDialer(self, call_ms=3000)
        process, output, setup_done = journey.set_up(self, dialer)

        with open(os.path.join(self.data_dir, "ClerivoCoordinates.tmp"), "rb") as f:
            content = f.read().decode()
        self.assertEqual(content, finished_file(dialer.logo, dialer.default_button))

        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            panels, latencies, _ = journey.summary(dialer.events(), setup_done)
            if len(latencies) >= 6:
                break
            time.sleep(0.5)
        panels, latencies, strays = journey.summary(dialer.events(), setup_done)
        self.assertGreaterEqual(len(latencies), 5, f"panels {panels}")
        for call, latency, disposition in latencies:
            self.assertEqual(disposition["result"], "Completed")
            self.assertTrue(disposition["trusted"])
            self.assertLessEqual(latency, 0.8, f"call {call}")
        self.assertEqual(strays, [], "clicks while no panel was shown")


if __name__ == "__main__":
    unittest.main()

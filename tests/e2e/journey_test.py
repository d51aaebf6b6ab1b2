"""The whole journey in a real browser: Chromium shows the web dialer, the real program is
set up by two right-clicks and then dispositions every call exactly once, clicking nowhere
else. How fast it does so is the benchmark's to report (tools/benchmark.py journey)."""

import collections
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "demo"))

import journey  # noqa: E402
from harness import EndToEndTest, finished_file  # noqa: E402


class JourneyTest(EndToEndTest):
    def test_every_call_is_dispositioned_once_by_double_click(self):
        dialer = journey.WebDialer(self, call_ms=3000)
        process, output, setup_done = journey.set_up(self, dialer)

        self.assertEqual(journey.stored_setup(self), finished_file(dialer.logo, dialer.default_button))

        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            panels, latencies, _ = journey.summary(dialer.events(), setup_done)
            if len(latencies) >= 6:
                break
            time.sleep(0.5)
        events = dialer.events()
        panels, latencies, strays = journey.summary(events, setup_done)
        self.assertGreaterEqual(len(latencies), 5, f"panels {panels}")
        # The next call comes only once a panel is dispositioned: only the last panel may
        # still be up.
        dispositions = collections.Counter(e["call"] for e in events if e["event"] == "disposition")
        for call in panels:
            if call == max(panels) and dispositions[call] == 0:
                continue
            self.assertEqual(dispositions[call], 1, f"call {call}")
        for call, latency, disposition in latencies:
            self.assertEqual(disposition["result"], "Completed")
            self.assertTrue(disposition["trusted"])
            # After its panel showed; how soon is the benchmark's figure, not the test's.
            self.assertGreater(latency, 0, f"call {call}")
        self.assertEqual(strays, [], "clicks while no panel was shown")


if __name__ == "__main__":
    unittest.main()

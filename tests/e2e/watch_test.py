"""The real program watching the sample dialer: it double-clicks every call-result panel,
never while the dialer's logo is covered, and keeps doing so across its restarts."""

import signal
import time
import unittest

from harness import PATIENCE, EndToEndTest, finished_file, stamps


class WatchTest(EndToEndTest):
    def test_every_panel_is_dispositioned_across_restarts(self):
        dialer, calls, marker, button = self.start_dialer("calls", "--call-ms", "3000", "--panel-ms", "6000",
                                                          "--cover-every", "4", "--cover-calls")
        self.write_finished_file(finished_file(marker, button))
        first, output = self.start_program()
        # The first instance reaches the nesting limit and restarts; the new one ends it.
        self.assertEqual(first.wait(timeout=150), -signal.SIGKILL)
        restarted = time.monotonic()
        output.wait_for(lambda line: line.startswith(f"Killing old process: PID {first.pid} "), PATIENCE, "the restart")
        # Two more panels handled by the new instance.
        self.wait_until(lambda: len([s for s in stamps(calls, "double-click") if s > restarted]) >= 2,
                        "two panels after the restart")
        time.sleep(0.5)

        shown = [(stamp, line.split()[-1] == "1") for stamp, line in calls.lines if line.startswith("panel shown")]
        hidden = stamps(calls, "panel hidden")
        clicks = stamps(calls, "double-click")
        self.assertGreaterEqual(len(clicks), 6)
        self.assertGreater(len([c for c in clicks if c > restarted]), 1, "clicking goes on after the restart")
        for number, (appeared, covered) in enumerate(shown):
            gone = next((h for h in hidden if h >= appeared), None)
            if gone is None:
                continue  # still up when the test ended
            during = [c for c in clicks if appeared <= c <= gone]
            if covered:
                self.assertEqual(during, [], f"panel {number} was clicked while the logo was covered")
            else:
                self.assertEqual(len(during), 1, f"panel {number} was not dispositioned once")
        # The chain ran through the covered calls at the capture pace.
        self.assertGreater(output.texts().count("real else Browser"), 1000)


if __name__ == "__main__":
    unittest.main()

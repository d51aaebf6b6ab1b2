"""The real program watching the sample dialer: it double-clicks every call-result panel,
never while the dialer's logo is covered, and keeps doing so across its restarts."""

import signal
import time
import unittest

from harness import NESTING_LIMIT, PATIENCE, UNTIL_THE_RESTART, EndToEndTest, finished_file, stamps


class WatchTest(EndToEndTest):
    def test_every_panel_is_dispositioned_across_restarts(self):
        dialer, calls, marker, button = self.start_dialer("calls", "--call-ms", "3000", "--panel-ms", "6000",
                                                          "--cover-every", "4", "--cover-calls")
        self.write_finished_file(finished_file(marker, button))
        first, output = self.start_program()
        # The first instance reaches the nesting limit and restarts; the new one ends it.
        self.assertEqual(first.wait(timeout=UNTIL_THE_RESTART), -signal.SIGKILL)
        restarted = time.monotonic()
        output.wait_for(lambda line: line.startswith(f"Killing old process: PID {first.pid} "), PATIENCE, "the restart")
        # Two more panels handled after the restart, and six in all, by the instances that
        # followed (a test build restarts every few calls).
        self.wait_until(lambda: len([s for s in stamps(calls, "double-click") if s > restarted]) >= 2
                        and len(stamps(calls, "double-click")) >= 6, "two panels after the restart, six in all")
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
        # The first instance's chain ran through the covered calls at the capture pace: most of
        # its levels were marker tests that did not match.
        texts = output.texts()
        second_start = [n for n, line in enumerate(texts) if line.startswith("Newest process found")][1]
        self.assertGreater(texts[:second_start].count("real else Browser"), NESTING_LIMIT // 3)


if __name__ == "__main__":
    unittest.main()

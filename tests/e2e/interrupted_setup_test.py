"""The guided setup ended by kill -9 at one moment after another: the finished coordinates
file is afterwards absent, or whole, or still the one that was there before; never cut."""

import os
import signal
import time
import unittest

from harness import NEVER_MATCHING, PATIENCE, EndToEndTest, finished_file

# When the kill comes: after how many of the two right-clicks, and how long after the last
# (the second is made once step 2 listens). Each dismissal takes 1.82 s; step 2 completes the
# file right after its own.
MOMENTS = [
    ("waiting for the first right-click", 0, 0.0),
    ("during step 1's dismissal", 1, 0.6),
    ("between the steps", 1, 2.2),
    ("right after the second right-click", 2, 0.0),
    ("during step 2's dismissal", 2, 0.9),
    ("as step 2 completes the file", 2, 1.8),
    ("as step 2 completes the file", 2, 1.9),
    ("as step 2 completes the file", 2, 2.0),
    ("after the setup", 2, 3.0),
]


class InterruptedSetupTest(EndToEndTest):
    def test_a_kill_at_any_moment_leaves_the_finished_file_absent_or_whole(self):
        dialer, calls, marker, button = self.start_dialer("steady")
        finished = os.path.join(self.data_dir, "ClerivoCoordinates.tmp")
        whole = finished_file(marker, button).encode()
        seen = set()
        for number, (moment, clicks, delay) in enumerate(MOMENTS):
            # Every other time a finished file appears while the setup runs (another desktop of
            # the same user finished its own): it stays as it was until a whole one replaces it.
            earlier = NEVER_MATCHING.encode() if number % 2 else None
            with self.subTest(moment=moment, delay=delay, earlier=earlier is not None):
                for name in ("ClerivoCoordinates.tmp", "creatingCoords.tmp"):
                    if os.path.exists(os.path.join(self.data_dir, name)):
                        os.remove(os.path.join(self.data_dir, name))
                process, output = self.start_program()
                output.wait_for(lambda line: line == "passing to check coords", PATIENCE, "the sweep")
                self.wait_for_state(self.window_id(), "Normal", PATIENCE)
                self.wait_for_listener(output, 1)
                if earlier:
                    with open(finished, "wb") as f:
                        f.write(earlier)
                if clicks >= 1:
                    self.right_click(marker)
                if clicks == 2:
                    self.wait_for_listener(output, 2)
                    self.right_click(button)
                time.sleep(delay)
                process.kill()
                self.assertEqual(process.wait(timeout=PATIENCE), -signal.SIGKILL)

                allowed = {earlier, whole}
                if os.path.exists(finished):
                    with open(finished, "rb") as f:
                        content = f.read()
                else:
                    content = None
                self.assertIn(content, allowed)
                seen.add("whole" if content == whole else "earlier" if content else "absent")
        # The moments reach both sides of the completion.
        self.assertIn("whole", seen)
        self.assertTrue({"absent", "earlier"} & seen)


if __name__ == "__main__":
    unittest.main()

"""The agent types call notes in another window while Clerivo starts and restarts: every key
arrives there, because Clerivo's window shows itself without taking the keyboard."""

import os
import subprocess
import threading
import time
import unittest

from harness import BUILD_DIR, NEVER_MATCHING, PATIENCE, UNTIL_THE_RESTART, EndToEndTest, Output

NOTES_WINDOW = os.path.join(BUILD_DIR, "tests", "notes_window")
LETTERS = "abcdefghijklmnopqrstuvwxyz"


class KeyboardTest(EndToEndTest):
    def type_without_pause(self, stop, typed):
        """Types numbered runs of letters into whatever window has the keyboard, one run right
        after the other, until stop is set; each run is added to typed once it is typed."""
        number = 0
        while not stop.is_set():
            run = f"{number:04d}{LETTERS * 3}"
            self.x("xdotool", "type", run)
            typed.append(run)
            number += 1

    def test_every_key_typed_across_two_restarts_arrives_in_the_notes_window(self):
        self.write_finished_file(NEVER_MATCHING)
        notes = self._start([NOTES_WINDOW], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        arrived = Output(notes.stdout)
        arrived.wait_for(lambda line: line == "ready", PATIENCE, "the notes window")
        self.assertEqual(self.keyboard_window(), "Call Notes")

        stop, typed = threading.Event(), []
        typist = threading.Thread(target=self.type_without_pause, args=(stop, typed))
        typist.start()
        try:
            time.sleep(1.0)
            first, output = self.start_program()  # the user's start, then two restarts
            kills = lambda: [line for line in output.texts() if line.startswith("Killing old process: PID ")]
            self.wait_until(lambda: len(kills()) >= 2 or first.poll() is not None and not self.program_instances(),
                            "two restarts", timeout=2 * UNTIL_THE_RESTART)
            self.assertGreaterEqual(len(kills()), 2, output.texts()[-10:])
            self.assertIn(f"PID {first.pid} ", kills()[0])
            # The newest instance has shown its window and minimised it before its sweep.
            time.sleep(1.0)
        finally:
            stop.set()
            typist.join()

        expected = "".join(typed)
        received = lambda: "".join(line[len("typed "):] for line in arrived.texts() if line.startswith("typed "))
        # The last keys arrive within moments, later on a busy machine; keys that went
        # elsewhere never do.
        end = time.monotonic() + 30
        while len(received()) < len(expected) and time.monotonic() < end:
            time.sleep(0.2)
        if received() != expected:
            # When and where the keyboard went, beside the starts.
            began = arrived.lines[0][0]
            told = [(round(stamp - began, 1), line) for stamp, line in arrived.lines if not line.startswith("typed ")]
            told += [(round(stamp - began, 1), line[:40]) for stamp, line in output.lines
                     if line.startswith(("Killing old process", "passing to check coords"))]
            lost_from = next((i for i, (a, b) in enumerate(zip(received(), expected)) if a != b),
                             min(len(received()), len(expected)))
            self.fail(f"{len(expected) - len(received())} of {len(expected)} keys did not arrive in the notes "
                      f"window, the first at {lost_from}; the keyboard is now with "
                      f"{self.keyboard_window()!r}; {sorted(told)}")
        self.assertGreater(len(expected), 2000)
        self.assertNotIn("inactive", arrived.texts())
        self.assertEqual(self.keyboard_window(), "Call Notes")
        self.assertEqual(len(self.program_instances()), 1)


if __name__ == "__main__":
    unittest.main()

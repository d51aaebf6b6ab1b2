"""The agent types call notes in another window while Clerivo starts and restarts: every key
arrives there, because Clerivo's window shows itself without taking the keyboard."""

import os
import subprocess
import threading
import time
import unittest

from harness import BUILD_DIR, NEVER_MATCHING, PATIENCE, EndToEndTest, Output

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
        self.assertEqual(self.x("xdotool", "getwindowfocus", "getwindowname").strip(), "Call Notes")

        stop, typed = threading.Event(), []
        typist = threading.Thread(target=self.type_without_pause, args=(stop, typed))
        typist.start()
        try:
            time.sleep(1.0)
            first, output = self.start_program()  # the user's start, then two restarts
            kills = lambda: [line for line in output.texts() if line.startswith("Killing old process: PID ")]
            self.wait_until(lambda: len(kills()) >= 2 or first.poll() is not None and not self.program_instances(),
                            "two restarts", timeout=170)
            self.assertGreaterEqual(len(kills()), 2, output.texts()[-10:])
            self.assertIn(f"PID {first.pid} ", kills()[0])
            # The newest instance has shown its window and minimised it before its sweep.
            time.sleep(1.0)
        finally:
            stop.set()
            typist.join()

        expected = "".join(typed)
        received = lambda: "".join(line[len("typed "):] for line in arrived.texts() if line.startswith("typed "))
        # The last keys arrive within moments; keys that went elsewhere never do.
        end, count = time.monotonic() + 30, -1
        while len(received()) < len(expected) and len(received()) != count and time.monotonic() < end:
            count = len(received())
            time.sleep(2.0)
        self.assertEqual(received(), expected,
                         f"{len(expected) - len(received())} of {len(expected)} keys did not arrive in the notes window")
        self.assertGreater(len(expected), 2000)
        self.assertNotIn("inactive", arrived.texts())
        self.assertEqual(self.x("xdotool", "getwindowfocus", "getwindowname").strip(), "Call Notes")
        self.assertEqual(len(self.program_instances()), 1)


if __name__ == "__main__":
    unittest.main()

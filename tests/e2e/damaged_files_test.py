"""Damaged finished coordinates files with the real program: it stays up with its window,
says in the console what is wrong, and "Reset Coordinates" starts over."""

import os
import random
import shutil
import signal
import time
import unittest

from harness import NEVER_MATCHING, EndToEndTest

ERROR_COLOUR = (0xf3, 0x8b, 0xa8)


def without(key):
    return "".join(line + "\r\n" for line in NEVER_MATCHING.split("\r\n") if line and not line.startswith(key + "="))


def replaced(key, value):
    return "".join(f"{key}={value}\r\n" if line.startswith(key + "=") else line + "\r\n"
                   for line in NEVER_MATCHING.split("\r\n") if line)


class DamagedFilesTest(EndToEndTest):
    def test_each_damaged_file_leaves_the_window_up_says_why_and_reset_starts_over(self):
        cases = [
            ("random bytes", bytes(random.Random(11).randrange(256) for _ in range(4096)), False),
            ("a NUL inside a value", replaced("targetY3", "5\0" "1").encode(), False),
            ("one 5 MB line", b"x" * (5 << 20), False),
            ("UTF-16 with a byte-order mark", NEVER_MATCHING.encode("utf-16"), False),
            ("a directory in the file's place", None, False),
            ("collectColor6 missing", without("collectColor6").encode(), False),
            ("targetX4 missing", without("targetX4").encode(), False),
            ("a colour no pixel can show", replaced("collectColor6", "(300, 0, 0)").encode(), True),
        ]
        finished = os.path.join(self.data_dir, "ClerivoCoordinates.tmp")
        for name, content, watches in cases:
            with self.subTest(name):
                os.makedirs(self.data_dir, exist_ok=True)
                if os.path.isdir(finished):  # left by a case that failed
                    shutil.rmtree(finished)
                elif os.path.exists(finished):
                    os.remove(finished)
                if content is None:
                    os.makedirs(os.path.join(finished, "inside"))
                else:
                    with open(finished, "wb") as f:
                        f.write(content)
                process, output = self.start_program()
                output.wait_for(lambda line: line == "found", 10, "the coordinate check")
                if watches:
                    output.wait_for(lambda line: line == "real else Browser", 5, "the watch")
                time.sleep(1.5)
                self.assertIsNone(process.poll())
                self.assertEqual(self.program_instances(), [process.pid], "no restart")
                self.assertEqual("checking color" in output.texts(), watches)

                window = self.window_id()
                self.bring_back(window)
                if not watches:  # a watch's own lines soon scroll the colour's error line away
                    # The file is read after "found": a 5 MB one takes a while on a busy machine.
                    deadline = time.monotonic() + 15
                    while ERROR_COLOUR not in self.console_pixels(window) and time.monotonic() < deadline:
                        time.sleep(0.3)
                    self.assertTrue(ERROR_COLOUR in self.console_pixels(window), "the error line in its colour")

                self.press_reset(window)
                self.assertEqual(process.wait(timeout=15), -signal.SIGKILL)
                self.assertFalse(os.path.exists(finished))
                output.wait_for(lambda line: line.startswith(f"Killing old process: PID {process.pid} "), 5,
                                "the new instance")
                restarted = self.program_instances()
                self.assertEqual(len(restarted), 1)
                self.wait_for_state(self.window_id(), "Normal", 5)  # the setup asks for step 1
                os.kill(restarted[0], signal.SIGKILL)
                os.waitpid(restarted[0], 0)


if __name__ == "__main__":
    unittest.main()

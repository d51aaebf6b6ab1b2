"""Restarts that do not go as planned: a new instance that cannot start makes each next
restart wait longer, and standard output that goes away neither ends the program nor stops
its restarts."""

import os
import signal
import subprocess
import time
import unittest

from harness import NEVER_MATCHING, PATIENCE, PROGRAM, UNTIL_THE_RESTART, EndToEndTest


class RestartsTest(EndToEndTest):
    def test_a_start_that_fails_makes_each_next_restart_wait_longer_and_leaves_no_file_behind(self):
        self.write_finished_file(NEVER_MATCHING)
        first, output = self.start_program()
        output.wait_for(lambda line: line == "checking color", PATIENCE, "watching")
        # A file in the data directory's place: every new instance fails at its icon step.
        kept = self.data_dir + ".kept"
        os.rename(self.data_dir, kept)
        with open(self.data_dir, "w") as f:
            f.write("a file where the data directory belongs")

        failed = lambda: [stamp for stamp, line in self.errors.lines if line.startswith("Clerivo could not start: ")]
        self.wait_until(lambda: len(failed()) >= 4, "four failed starts", timeout=UNTIL_THE_RESTART + 30)
        # Put right, the data directory lets the next restart through, and the new instance
        # ends the one that waited.
        os.remove(self.data_dir)
        os.rename(kept, self.data_dir)
        self.assertEqual(first.wait(timeout=PATIENCE), -signal.SIGKILL, self.errors.texts()[-5:])
        output.wait_for(lambda line: line.startswith(f"Killing old process: PID {first.pid} "), PATIENCE, "the restart")

        stamps = failed()
        self.assertEqual(len(stamps), 4, self.errors.texts())
        # Each wait began after the start before it had failed; the line's arrival may lag a
        # little behind the failure.
        gaps = [later - earlier for earlier, later in zip(stamps, stamps[1:])]
        for gap, wait in zip(gaps, (1, 2, 4)):
            self.assertGreater(gap, wait - 0.1, f"the waits between the failed starts: {gaps}")
        self.assertEqual(sorted(name for name in os.listdir(self.data_dir) if name.endswith(".partial")), [])
        restarted = self.program_instances()
        self.assertEqual(len(restarted), 1)
        self.assertNotEqual(restarted[0], first.pid)

    def test_standard_output_whose_reader_left_is_dropped_and_the_restart_goes_on(self):
        self.write_finished_file(NEVER_MATCHING)
        reading, writing = os.pipe()
        first = self._start([PROGRAM], cwd=self.work, stdout=writing, stderr=subprocess.DEVNULL)
        os.close(writing)
        with os.fdopen(reading, "rb") as reader:
            self.wait_until(lambda: reader.readline().rstrip(b"\n") == b"checking color", "watching")
        # The reader has gone: every further line fails to be written, some 60 a second.
        time.sleep(2.0)
        self.assertIsNone(first.poll(), "the first instance ended when its standard output went away")
        dead_pipe = os.readlink(f"/proc/{first.pid}/fd/1")

        # The new instance, with the same dead pipe for its standard output, ends the first.
        self.assertEqual(first.wait(timeout=UNTIL_THE_RESTART), -signal.SIGKILL)
        self.wait_until(lambda: len(self.program_instances()) == 1, "the new instance alone")
        restarted = self.program_instances()[0]
        self.assertNotEqual(restarted, first.pid)
        self.assertEqual(os.readlink(f"/proc/{restarted}/fd/1"), dead_pipe)
        time.sleep(2.0)
        self.assertEqual(self.program_instances(), [restarted], "the new instance keeps running")


if __name__ == "__main__":
    unittest.main()

"""Many instances at once: the newest one wins and every other ends with signal 9, and an
instance on another display is not one of them."""

import os
import signal
import subprocess
import time
import unittest

from harness import NEVER_MATCHING, PATIENCE, EndToEndTest, descendants, executable_name, process_state


class InstancesTest(EndToEndTest):
    def test_thirty_launches_leave_only_the_newest(self):
        # How soon that happens depends on how fast each instance starts on this machine;
        # tools/benchmark.py reports it (about 1 s after the last launch on an idle machine).
        self.write_finished_file(NEVER_MATCHING)
        launched = []
        for _ in range(30):
            launched.append(self.start_program())
            time.sleep(0.1)
        newest, newest_output = launched[-1]
        newest_output.wait_for(lambda line: line == "passing to check coords", PATIENCE, "the newest instance's sweep")

        # Its one sweep has ended every other instance, or an older one did before it.
        for process, output in launched[:-1]:
            try:
                code = process.wait(timeout=PATIENCE)
            except subprocess.TimeoutExpired:
                self.fail(f"instance {process.pid} outlived the newest one's sweep; its output: {output.texts()[-10:]}")
            self.assertEqual(code, -signal.SIGKILL, f"instance {process.pid}: {output.texts()[-10:]}")
        self.assertIsNone(newest.poll(), newest_output.texts()[-10:])
        self.assertEqual(self.program_instances(), [newest.pid])
        newest_output.wait_for(lambda line: line == "checking color", PATIENCE, "the newest instance watching")

        # Nothing of the ended instances is left behind: every one was reaped above, and no
        # child of theirs lives on as an orphan (one that ended is reaped here, as init would).
        self._reap_orphans()
        kept = {self.server.pid, self.bus.pid, newest.pid, *descendants(newest.pid)}
        kept |= {p.pid for p in self.started if p.args[0] == "openbox"}
        left = [pid for pid in descendants(os.getpid()) if pid not in kept]
        self.assertEqual(left, [], [(pid, process_state(pid), executable_name(pid)) for pid in left])
        self.assertNotEqual(process_state(newest.pid), "Z")

    def test_an_instance_on_another_display_survives_the_sweep(self):
        self.write_finished_file(NEVER_MATCHING)
        server, display = self._start_x_server()
        try:
            other, other_output = self.start_program(DISPLAY=display)
            other_output.wait_for(lambda line: line == "checking color", PATIENCE,
                                   "the instance on the other display")

            here, output = self.start_program()
            output.wait_for(lambda line: line == "checking color", PATIENCE, "the instance on this display")
            self.assertTrue(output.texts()[0].startswith(f"Newest process found: PID {here.pid} "), output.texts())
            self.assertEqual(output.texts()[1], "passing to check coords")
            time.sleep(1.0)
            self.assertIsNone(other.poll())
            self.assertIsNone(here.poll())
            self.assertEqual(sorted(self.program_instances()), sorted([here.pid, other.pid]))
        finally:
            server.terminate()
            server.wait()


if __name__ == "__main__":
    unittest.main()

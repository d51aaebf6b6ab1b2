"""The display the real program runs on: an X server that goes away while the program
watches or waits in the setup, and a Wayland session."""

import os
import signal
import time
import unittest

from harness import NEVER_MATCHING, EndToEndTest, descendants


def living(pids):
    """The pids that are neither gone nor zombies."""
    alive = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        if stat[stat.rfind(")") + 2:].split()[0] != "Z":
            alive.append(pid)
    return alive


def shared_segments_of(pids):
    """System V shared-memory segments that one of these processes created and that remain."""
    with open("/proc/sysvipc/shm") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return [row for row in rows if int(row[4]) in pids]  # column 5: the creator's pid


class LostDisplayTest(EndToEndTest):
    def lose_the_display(self, process):
        """Kills the X server as a crash would; then, for 15 s, the program's instances must
        reach none within a few seconds and stay none, and no new one may start."""
        os.kill(self.xvfb.pid, signal.SIGKILL)
        self.xvfb.wait()
        lost = time.monotonic()
        seen = set()
        none_since = None
        while time.monotonic() - lost < 15:
            instances = self.program_instances()
            seen.update(instances)
            if instances:
                self.assertIsNone(none_since, f"instances {instances} after all had ended")
            elif none_since is None:
                none_since = time.monotonic()
            time.sleep(0.1)
        self.assertIsNotNone(none_since, "an instance outlived its display")
        self.assertLess(none_since - lost, 5)
        self.assertLessEqual(seen, {process.pid}, "an instance started after the display had gone")
        self.assertEqual(process.wait(timeout=5), 1)
        said = self.errors.texts()
        self.assertTrue(any(line.startswith("Clerivo: lost the X display ") or "X11 connection broke" in line
                            for line in said), said[-10:])
        # Nothing left behind: no process of the test's (openbox went with its display), no
        # shared-memory segment of the capture's.
        self.assertEqual(living(descendants(os.getpid())), [])
        self.assertEqual(shared_segments_of({process.pid}), [])

    def test_while_watching_every_instance_ends_and_none_starts(self):
        self.write_finished_file(NEVER_MATCHING)
        process, output = self.start_program()
        output.wait_for(lambda line: line == "checking color too", 15, "watching")
        self.lose_the_display(process)

    def test_while_the_setup_waits_for_a_right_click_the_program_ends(self):
        process, output = self.start_program()
        output.wait_for(lambda line: line == "passing to check coords", 15, "the sweep")
        self.wait_for_state(self.window_id(), "Normal", 5)
        time.sleep(0.5)  # the step-1 listener is up
        self.lose_the_display(process)


class WaylandSessionTest(EndToEndTest):
    def test_a_wayland_session_is_named_once_and_the_program_runs_on(self):
        self.write_finished_file(NEVER_MATCHING)
        for session, named in (({"WAYLAND_DISPLAY": "wayland-0"}, "WAYLAND_DISPLAY=wayland-0"),
                               ({"XDG_SESSION_TYPE": "wayland"}, "XDG_SESSION_TYPE=wayland")):
            with self.subTest(session=session):
                process, output = self.start_program(**session)
                output.wait_for(lambda line: line == "checking color too", 15, "watching")
                self.assertIsNone(process.poll())
                told = [line for line in self.errors.texts() if line.startswith("Clerivo:")]
                self.assertEqual(len(told), 1, told)
                for words in (f"Wayland session ({named})", "Log in to an X11 session",
                              "run the browser under XWayland", "--ozone-platform=x11"):
                    self.assertIn(words, told[0])
                os.kill(process.pid, signal.SIGKILL)
                process.wait()


if __name__ == "__main__":
    unittest.main()

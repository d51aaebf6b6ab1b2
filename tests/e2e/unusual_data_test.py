"""Data directories as a new user's or IT's machine may have them: a start-error log that is a
named pipe or a link to a device, a full or read-only profile without the icon file yet, and
two desktops of one user sharing one data directory. The program neither hangs nor grows,
watches and clicks all the same, says once what it cannot do, and loses no count."""

import os
import signal
import subprocess
import time
import unittest

from damaged_files_test import MEMORY_GROWTH_MB, peak_memory_mb
from harness import PATIENCE, EndToEndTest, finished_file, stamps


def blocked_threads(pid):
    """The threads of a process that wait in the kernel for the other end of a named pipe."""
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/wchan") as f:
                if f.read().strip() == "wait_for_partner":
                    found.append(task)
    except OSError:
        pass
    return found


class StartErrorLogTest(EndToEndTest):
    """An 8-bit screen, which neither the watch can read nor Qt paint on: the watch fails at
    once and restarts, writing its reason to the log; the test ends the new instance before its
    sweep, so that the restart comes back and reads why from the log."""

    screen = "1920x1080x8"

    def test_a_pipe_or_a_device_for_the_log_neither_holds_nor_fills_a_restart(self):
        log = os.path.join(self.data_dir, "ClerivoStartErrors.log")
        _, _, marker, button = self.start_dialer("steady")
        good_peak = None
        for what in (None, "fifo", "/dev/zero"):
            with self.subTest(log=what or "a plain file"):
                os.makedirs(self.data_dir, exist_ok=True)
                if os.path.lexists(log):
                    os.remove(log)
                if what == "fifo":
                    os.mkfifo(log)
                elif what is not None:
                    os.symlink(what, log)
                self.write_finished_file(finished_file(marker, button))
                first, output = self.start_program()
                output.wait_for(lambda line: line == "checking color", PATIENCE, "the watch")

                # The restart is made past the log, which an open that waits for a pipe's other
                # end would hold for ever; the new instance is ended before it can end the first,
                # so that the restart comes back and reads why from the log.
                self.wait_until(lambda: [pid for pid in self.program_instances() if pid != first.pid], "a restart")
                for pid in self.program_instances():
                    if pid != first.pid:
                        os.kill(pid, signal.SIGKILL)
                time.sleep(2)
                # Nothing waits on the log, and nothing of it was read into the memory.
                self.assertEqual(self.program_instances(), [first.pid])
                self.assertEqual(blocked_threads(first.pid), [])
                peak = peak_memory_mb(first.pid)
                if good_peak is None:
                    good_peak = peak
                self.assertLess(peak, good_peak + MEMORY_GROWTH_MB, f"peak {peak:.0f} MB, a plain log {good_peak:.0f} MB")

                # The window that cannot be drawn is said once by each instance, and Qt's
                # painter warnings do not bury it.
                errors = self.errors.texts()
                cannot_draw = [line for line in errors if line.startswith("Clerivo's window cannot be drawn")]
                self.assertTrue(cannot_draw, errors[-5:])
                self.assertTrue(all("its screen has 8 bits a pixel" in line for line in cannot_draw), cannot_draw)
                self.assertLessEqual(len(cannot_draw), 2, cannot_draw)
                painter = [line for line in errors if line.startswith(("QPainter::", "QWidget::paintEngine"))]
                self.assertEqual(len(painter), len(cannot_draw), painter[:10])

                named = [line for line in self.errors.texts() if line.startswith("Clerivo keeps no log of failed starts: ")]
                if what is None:
                    self.assertEqual(named, [])
                    with open(log, errors="replace") as f:
                        text = f.read()
                    self.assertIn(" Watching failed: ", text)
                    self.assertIn(" Clerivo's window cannot be drawn on this display", text)
                else:
                    kind = "a named pipe (FIFO)" if what == "fifo" else "a device"
                    self.assertTrue(named, self.errors.texts()[-5:])
                    # Once by each instance that met it, whichever way it first did: the first,
                    # perhaps the one ended before its sweep.
                    self.assertLessEqual(len(named), 2, named)
                    for line in named:
                        self.assertTrue(line.endswith(f"{log}: it is {kind}, not a file"), line)
                    self.assertEqual(os.path.islink(log), what != "fifo")
                first.kill()
                first.wait()
                self.wait_until(lambda: not self.program_instances(), "the program to end")


class DataDirectoryThatCannotBeWrittenTest(EndToEndTest):
    """A data directory that is full or read-only (a tmpfs of the program's own mount namespace)
    and holds only the coordinates: there is no icon file, and none can be written."""

    def start_on(self, prepare):
        """Starts the program on a tmpfs data directory holding the coordinates of the sample
        dialer's points, after the shell command prepare ran on it ($0 names it)."""
        if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace here (unshare --mount needs CAP_SYS_ADMIN)")
        _, calls, marker, button = self.start_dialer("calls", "--call-ms", "1000")
        staged = os.path.join(self.work, "ClerivoCoordinates.tmp")
        with open(staged, "w", newline="") as f:
            f.write(finished_file(marker, button))
        os.makedirs(self.data_dir)
        self.program_command = ("unshare", "--mount", "--propagation", "private", "sh", "-c",
                                'mount -t tmpfs -o size=64k tmpfs "$0" && cp "$1" "$0"/ && ' + prepare +
                                ' && shift && exec "$@"', self.data_dir, staged, *self.program_command)
        process, output = self.start_program()
        return process, output, calls

    def assert_it_watches_clicks_and_says_so_once(self, why):
        process, output, calls = self.watching
        self.wait_until(lambda: len(stamps(calls, "double-click")) >= 2, "two panels double-clicked")
        said = [line for line in output.texts() if line.startswith("The icon file could not be written")]
        self.assertEqual(len(said), 1, said)
        self.assertTrue(said[0].endswith(why), said)
        self.assertIn("ClerivoIcon.ico", said[0])
        self.assertIsNone(process.poll())
        self.assertEqual(len(self.program_instances()), 1)

    def test_a_full_data_directory(self):
        # What room the coordinates leave is taken by a file that fills it.
        self.watching = self.start_on('(dd if=/dev/zero of="$0"/filler bs=4k 2>/dev/null; true)')
        self.assert_it_watches_clicks_and_says_so_once(": No space left on device")

    def test_a_read_only_data_directory(self):
        self.watching = self.start_on('mount -o remount,ro "$0"')
        self.assert_it_watches_clicks_and_says_so_once(": Read-only file system")


class TwoDesktopsTest(EndToEndTest):
    """Two X displays of one user (a local and a remote session) with one data directory: an
    instance watches on each."""

    def test_the_counts_file_holds_every_double_click_of_both_desktops(self):
        second_server, second_display = self._start_x_server()
        second_env = dict(self.env, DISPLAY=second_display)
        self._start(["openbox"], env=second_env)
        self.wait_until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                              env=second_env, capture_output=True, text=True).stdout,
                        "the second display's window manager")
        desktops = [self.start_dialer("calls", "--call-ms", "1000", display=display)[1:] + (display,)
                    for display in (self.display, second_display)]
        _, marker, button, _ = desktops[0]
        self.assertEqual([d[1:3] for d in desktops], [(marker, button)] * 2, "both dialers in the same place")
        self.write_finished_file(finished_file(marker, button))

        programs = [self.start_program(DISPLAY=display)[0] for _, _, _, display in desktops]
        for calls, _, _, _ in desktops:
            self.wait_until(lambda: len(stamps(calls, "double-click")) >= 3, "three panels double-clicked")
        self.assertEqual(len(self.program_instances()), 2, "each desktop's sweep left the other's instance")

        # Ended one after the other, as each session logs out.
        for process in programs:
            process.send_signal(signal.SIGTERM)
            self.assertEqual(process.wait(timeout=PATIENCE), -signal.SIGTERM)
        time.sleep(0.5)  # the dialers' last lines through their pipes
        clicks = sum(len(stamps(calls, "double-click")) for calls, _, _, _ in desktops)
        with open(os.path.join(self.data_dir, "ClerivoStatistics.tmp"), "rb") as f:
            kept = dict(line.split("=", 1) for line in f.read().decode().split("\r\n") if line)
        self.assertEqual(kept["day"], time.strftime("%Y-%m-%d"))
        self.assertEqual(int(kept["alerts"]), clicks)
        second_server.terminate()
        second_server.wait()


if __name__ == "__main__":
    unittest.main()

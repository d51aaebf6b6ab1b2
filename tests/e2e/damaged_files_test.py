"""Damaged finished coordinates files with the real program: it stays up with its window,
says in the console what is wrong, and "Reset Coordinates" starts over."""

import os
import random
import shutil
import signal
import unittest

from harness import NEVER_MATCHING, PATIENCE, EndToEndTest

ERROR_COLOUR = (0xf3, 0x8b, 0xa8)
# How far a damaged file may take the program's memory beyond that of a start on good files:
# the pipe and the devices must not be read into it at all.
MEMORY_GROWTH_MB = 60


def peak_memory_mb(pid):
    """The process's peak resident memory so far (VmHWM), in MB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    raise AssertionError(f"no VmHWM for {pid}")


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
                output.wait_for(lambda line: line == "found", PATIENCE, "the coordinate check")
                if watches:
                    output.wait_for(lambda line: line == "real else Browser", PATIENCE, "the watch")
                else:
                    output.wait_for(lambda line: line.startswith("Monitoring stopped: "), PATIENCE, "why it stopped")

                window = self.window_id()
                self.bring_back(window)
                if not watches:  # a watch's own lines soon scroll the colour's error line away
                    # The file is read after "found": a 5 MB one takes a while on a busy machine.
                    self.wait_until(lambda: ERROR_COLOUR in self.console_pixels(window), "the error line in its colour")
                # Still the one instance, with the window brought back and drawn since it said
                # why: a restart would have come by now.
                self.assertIsNone(process.poll())
                self.assertEqual(self.program_instances(), [process.pid], "no restart")
                self.assertEqual("checking color" in output.texts(), watches)

                self.press_reset(window)
                self.assertEqual(process.wait(timeout=PATIENCE), -signal.SIGKILL)
                self.assertFalse(os.path.exists(finished))
                output.wait_for(lambda line: line.startswith(f"Killing old process: PID {process.pid} "),
                                PATIENCE, "the new instance")
                restarted = self.program_instances()
                self.assertEqual(len(restarted), 1)
                self.wait_for_state(self.window_id(), "Normal", PATIENCE)  # the setup asks for step 1
                os.kill(restarted[0], signal.SIGKILL)
                os.waitpid(restarted[0], 0)

    def test_monitoring_stopped_is_said_where_it_looks_and_the_window_asks_for_attention_until_opened(self):
        self.write_finished_file(replaced("targetX3", "abc"))
        process, output = self.start_program()
        _, line = output.wait_for(lambda l: l.startswith("Monitoring stopped: "), PATIENCE, "the line on standard output")
        self.assertEqual(line, 'Monitoring stopped: targetX3 is not a whole number: "abc". '
                               'Press "Reset Coordinates" to set up again.')
        with open(os.path.join(self.data_dir, "ClerivoStartErrors.log")) as f:
            self.assertIn(" " + line + "\n", f.read())
        window = self.window_id()
        self.wait_until(lambda: self.asks_for_attention(window), "the request for attention")
        # Asked without showing itself or taking the keyboard.
        self.assertEqual(self.window_state(window), "Iconic")
        self.assertNotRegex(self.keyboard_window(), "^Clerivo - ")

        # The agent opens the window: the request ends; the status says it in the error
        # colour, and the picture is the one of a start, not the watching one.
        self.bring_back(window)
        self.wait_until(lambda: not self.asks_for_attention(window), "the request to end")
        self.assertIn(ERROR_COLOUR, self.status_pixels(window))
        self.assertNotIn((0x89, 0xdc, 0xeb), self.status_pixels(window), "INITIALIZING")
        stopped_panel = self.panel_pixels(window)
        self.assertIsNone(process.poll())

        # What a watching instance shows, for comparison; nothing asks for attention there.
        self.write_finished_file(NEVER_MATCHING)
        watching, watching_output = self.start_program()
        self.assertEqual(process.wait(timeout=PATIENCE), -signal.SIGKILL)
        watching_output.wait_for(lambda l: l == "checking color too", PATIENCE, "the watch")
        window = self.window_id()
        self.bring_back(window)
        self.assertNotEqual(self.panel_pixels(window), stopped_panel)
        self.assertNotIn(ERROR_COLOUR, self.status_pixels(window))
        self.assertFalse(self.asks_for_attention(window))

    def test_a_pipe_or_a_device_in_a_files_place_neither_holds_the_start_nor_fills_the_memory(self):
        statistics = os.path.join(self.data_dir, "ClerivoStatistics.tmp")
        finished = os.path.join(self.data_dir, "ClerivoCoordinates.tmp")
        cases = [
            ("good files", None, None),
            ("a named pipe for the statistics", statistics, "fifo"),
            ("a link to /dev/zero for the statistics", statistics, "/dev/zero"),
            ("a link to /dev/urandom for the statistics", statistics, "/dev/urandom"),
            ("a named pipe for the coordinates", finished, "fifo"),
            ("a link to /dev/zero for the coordinates", finished, "/dev/zero"),
            ("a link to /dev/urandom for the coordinates", finished, "/dev/urandom"),
        ]
        good_peak = None
        for name, path, what in cases:
            with self.subTest(name):
                shutil.rmtree(self.data_dir, ignore_errors=True)
                self.write_finished_file(NEVER_MATCHING)
                if path == finished:
                    os.remove(finished)
                if what == "fifo":
                    os.mkfifo(path)
                elif what is not None:
                    os.symlink(what, path)
                process, output = self.start_program()
                output.wait_for(lambda line: line == "found", PATIENCE, "the coordinate check")
                if path == finished:
                    # Read on the monitor thread after "found": it stops and says why.
                    window = self.window_id()
                    self.bring_back(window)
                    self.wait_until(lambda: ERROR_COLOUR in self.console_pixels(window), "the error line")
                    self.assertNotIn("checking color", output.texts())
                else:
                    output.wait_for(lambda line: line == "checking color too", PATIENCE, "the watch")
                    # The start wrote today's counts in its place.
                    self.wait_until(lambda: os.path.isfile(statistics) and not os.path.islink(statistics),
                                    "a statistics file in its place")
                    # And the watch goes on past it.
                    output.wait_for(lambda line: line == "checking color too", PATIENCE, "the watch going on",
                                    len(output.texts()))
                self.assertIsNone(process.poll())
                self.assertEqual(self.program_instances(), [process.pid], "no restart")
                peak = peak_memory_mb(process.pid)
                if good_peak is None:
                    good_peak = peak
                self.assertLess(peak, good_peak + MEMORY_GROWTH_MB, f"peak {peak:.0f} MB, good files {good_peak:.0f} MB")
                process.kill()
                process.wait()
                self.wait_until(lambda: not self.program_instances(), "the program to end")


if __name__ == "__main__":
    unittest.main()

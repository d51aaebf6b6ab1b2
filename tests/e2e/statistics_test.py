"""The statistics box and its file: today's checks (marker tests) and alerts (double-clicks on
the default button), counted by the real program beside the sample dialer, handed from one
instance to the next at each restart and kept when the window is closed."""

import os
import signal
import subprocess
import time
import unittest

from harness import NESTING_LIMIT, NEVER_MATCHING, PATIENCE, UNTIL_THE_RESTART, EndToEndTest, finished_file, stamps

# The statistics box's inside, from the client area's top-left corner: the right column's
# lower end, above the "Reset Coordinates" strip.
BOX = (745, 510, 240, 55)
BOX_BACKGROUND = (0x18, 0x18, 0x25)
ERROR_COLOUR = (0xf3, 0x8b, 0xa8)


def today():
    return time.strftime("%Y-%m-%d")


def lines_starting(output, prefix):
    return len([line for line in output.texts() if line.startswith(prefix)])


def kills(output):
    return lines_starting(output, "Killing old process: PID ")


class StatisticsTest(EndToEndTest):
    def statistics(self):
        """The statistics file's entries, as text."""
        with open(os.path.join(self.data_dir, "ClerivoStatistics.tmp"), "rb") as f:
            text = f.read().decode()
        self.assertTrue(text.endswith("\r\n") and text.count("\r\n") == 3, repr(text))
        return dict(line.split("=", 1) for line in text.split("\r\n") if line)

    def write_statistics(self, checks, alerts):
        os.makedirs(self.data_dir, exist_ok=True)
        with open(os.path.join(self.data_dir, "ClerivoStatistics.tmp"), "wb") as f:
            f.write(f"day={today()}\r\nchecks={checks}\r\nalerts={alerts}\r\n".encode())

    def box_lines(self, window):
        """The statistics box's lines of text as drawn (heading, checks, alerts), each cut to
        the pixels its text covers."""
        x, y, _, _ = self.client_geometry(window)
        left, top, width, height = BOX
        pixels = self.pixels(x + left, y + top, width, height)
        rows = [pixels[r * width:(r + 1) * width] for r in range(height)]
        inked = [r for r in range(height) if any(p != BOX_BACKGROUND for p in rows[r])]
        bands, band = [], []
        for r in inked:
            if band and r != band[-1] + 1:
                bands.append(band)
                band = []
            band.append(r)
        if band:
            bands.append(band)
        lines = []
        for band in bands:
            columns = [c for c in range(width) if any(rows[r][c] != BOX_BACKGROUND for r in band)]
            lines.append(tuple(tuple(rows[r][min(columns):max(columns) + 1]) for r in band))
        self.assertEqual(len(lines), 3, "heading, checks and alerts")
        return lines

    def close(self, window):
        """As the user closes the window; waits until the program has ended."""
        self.x("wmctrl", "-i", "-c", window)
        self.wait_until(lambda: not self.program_instances(), "the program to end")

    def alerts_shown_by_a_fresh_start(self, alerts):
        """The alerts line of an instance started on a file of today's counts that says so."""
        self.write_statistics(7, alerts)
        self.write_finished_file(NEVER_MATCHING)
        _, output = self.start_program()
        output.wait_for(lambda line: line == "checking color too", PATIENCE, "the watch")
        window = self.window_id()
        self.bring_back(window)
        line = self.box_lines(window)[2]
        self.close(window)
        return line

    def test_todays_checks_and_alerts_are_counted_across_a_restart_and_shown(self):
        dialer, calls, marker, button = self.start_dialer("calls", "--call-ms", "1500", "--panel-ms", "6000",
                                                          "--cover-calls")
        self.write_finished_file(finished_file(marker, button))
        first, output = self.start_program()
        # The first instance reaches the nesting limit and restarts; the new one ends it.
        self.assertEqual(first.wait(timeout=UNTIL_THE_RESTART), -signal.SIGKILL)
        restarted, _ = output.wait_for(lambda line: line.startswith(f"Killing old process: PID {first.pid} "), 10,
                                       "the restart")

        # What the first instance wrote before it started the new one (which writes its own
        # only a minute after its start): its marker tests, one for each "checking color"
        # line but perhaps the last, where the nesting limit came before the test, and its
        # double-clicks.
        handed = self.statistics()
        texts = output.texts()
        new_instance = [n for n, line in enumerate(texts) if line.startswith("Newest process found")][1]
        tests = len([line for line in texts[:new_instance] if line.startswith("checking color")])
        clicks = [stamp for stamp in stamps(calls, "double-click") if stamp < restarted]
        self.assertGreater(tests, NESTING_LIMIT // 2)
        self.assertEqual(handed["day"], today())
        self.assertIn(int(handed["checks"]), (tests - 1, tests))
        self.assertGreaterEqual(len(clicks), 3)
        self.assertEqual(int(handed["alerts"]), len(clicks))

        # The new instance goes on from there; two more panels, then the dialer closes.
        self.wait_until(lambda: len(stamps(calls, "double-click")) >= len(clicks) + 2, "two panels after the restart")
        time.sleep(0.5)
        dialer.kill()
        dialer.wait()
        all_clicks = len(stamps(calls, "double-click"))

        # Brought back right after a restart, so that the next one (a test build restarts every
        # few seconds) comes only after the box has been read: the box shows the counts, and
        # the checks as they go on.
        old_window = self.window_id()
        restarts = kills(output)
        self.wait_until(lambda: kills(output) > restarts, "a further restart", UNTIL_THE_RESTART)
        self.wait_until(lambda: self.window_id() != old_window, "the new instance's window")
        window = self.window_id()
        self.bring_back(window)
        heading, checks, alerts = self.box_lines(window)
        self.wait_until(lambda: self.box_lines(window)[1] != checks, "the checks to go on in the box", 10)
        self.assertEqual(self.box_lines(window)[2], alerts)
        # Closed, the window leaves the day's counts in the file.
        self.close(window)
        kept = self.statistics()
        self.assertEqual(kept["day"], today())
        self.assertGreater(int(kept["checks"]), int(handed["checks"]))
        self.assertEqual(int(kept["alerts"]), all_clicks)

        # The box showed exactly as many alerts as the dialer received double-clicks: as an
        # instance shows them that starts on a file that says so, and not as one at zero.
        self.assertEqual(self.alerts_shown_by_a_fresh_start(all_clicks), alerts)
        self.assertNotEqual(self.alerts_shown_by_a_fresh_start(0), alerts)

    def test_a_signal_that_ends_the_program_leaves_the_counts_in_the_file(self):
        # A logout or a shutdown (SIGTERM, SIGHUP), Ctrl+C or Ctrl+\\ in the terminal.
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=number.name):
                self.write_statistics(1000, 4)
                self.write_finished_file(NEVER_MATCHING)
                process, output = self.start_program()
                self.wait_until(lambda: lines_starting(output, "checking color") >= 100, "a hundred marker tests")
                before = lines_starting(output, "checking color")
                process.send_signal(number)
                self.assertEqual(process.wait(timeout=PATIENCE), -number)
                time.sleep(0.2)  # the last lines through the pipe
                tests = lines_starting(output, "checking color")
                kept = self.statistics()
                self.assertEqual(kept["day"], today())
                # Every test made before the signal (the last line's perhaps not yet), and no
                # more than were made until the end: the watch goes on while the file is written.
                self.assertGreaterEqual(int(kept["checks"]), 1000 + before - 1)
                self.assertLessEqual(int(kept["checks"]), 1000 + tests)
                self.assertEqual(kept["alerts"], "4")
                self.assertEqual(self.program_instances(), [])

    def test_counts_that_cannot_be_saved_are_said_once(self):
        """A read-only data directory (in a mount namespace of the program's own): one line
        in the console and on standard output, at the start and not again at a later write."""
        if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace here (unshare --mount needs CAP_SYS_ADMIN)")
        # A first start writes the icon file, so that the next one needs no write to start;
        # without stored points both wait in the setup, where the console stays still.
        self.write_statistics(5, 1)
        process, _ = self.start_program()
        self.wait_for_state(self.window_id(), "Normal", PATIENCE)
        process.kill()
        process.wait()
        self.wait_until(lambda: not self.program_instances(), "the first start to end")

        read_only = ("unshare", "--mount", "--propagation", "private", "sh", "-c",
                     'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$@"', self.data_dir)
        self.program_command = (*read_only, *self.program_command)
        process, output = self.start_program()
        window = self.window_id()
        self.wait_for_state(window, "Normal", PATIENCE)
        output.wait_for(lambda line: line.startswith("Statistics cannot be saved: "), PATIENCE, "the line")
        said = [line for line in output.texts() if line.startswith("Statistics cannot be saved: ")]
        self.assertEqual(len(said), 1, said)
        self.assertTrue(said[0].endswith(": Read-only file system"), said)
        self.wait_until(lambda: ERROR_COLOUR in self.console_pixels(window), "the line in the console, in its colour")
        self.assertEqual(self.statistics(), {"day": today(), "checks": "5", "alerts": "1"})
        # Closed, the window's last write fails for the same reason and says nothing more.
        self.close(window)
        self.assertEqual(process.wait(timeout=PATIENCE), 0)
        self.assertEqual(len([line for line in output.texts() if line.startswith("Statistics cannot be saved: ")]), 1)

if __name__ == "__main__":
    unittest.main()

"""The display the real program runs on: an X server that goes away while the program
watches or waits in the setup, a Wayland session, a screen of 16 bits a pixel, two monitors
with the primary on the right (on Xorg's dummy driver, which can define monitors), and Qt's
own scaling."""

import os
import signal
import time
import unittest

from harness import (BUTTON_AWAY, LOGO, NEVER_MATCHING, PATIENCE, EndToEndTest, descendants, finished_file,
                     process_state, stamps)


def living(pids):
    """The pids that are neither gone nor zombies."""
    return [pid for pid in pids if process_state(pid) not in (None, "Z")]


def shared_segments_of(pids):
    """System V shared-memory segments that one of these processes created and that remain."""
    with open("/proc/sysvipc/shm") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return [row for row in rows if int(row[4]) in pids]  # column 5: the creator's pid


class LostDisplayTest(EndToEndTest):
    def lose_the_display(self, process):
        """Kills the X server as a crash would; then, for 15 s, the program's instances must
        reach none within a few seconds and stay none, and no new one may start."""
        os.kill(self.server.pid, signal.SIGKILL)
        self.server.wait()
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
        self.assertEqual(process.wait(timeout=PATIENCE), 1)
        said = self.errors.texts()
        # The program's own line, not Qt's ("The X11 connection broke"), whichever connection
        # found the display gone first.
        self.assertEqual(len([line for line in said if line.startswith("Clerivo: lost the X display ")]), 1,
                         said[-10:])
        self.assertFalse(any("X11 connection broke" in line for line in said), said[-10:])
        # Nothing left behind: no process of the test's but its session bus (openbox went
        # with its display).
        self.assertEqual(living(set(descendants(os.getpid())) - {self.bus.pid}), [])
        self.assertEqual(shared_segments_of({process.pid}), [])

    def test_while_watching_every_instance_ends_and_none_starts(self):
        self.write_finished_file(NEVER_MATCHING)
        process, output = self.start_program()
        output.wait_for(lambda line: line == "checking color too", PATIENCE, "watching")
        self.lose_the_display(process)
        # The counts up to the end are in the file: one for each "checking color" line but
        # the last, whose read found the display gone, and perhaps the one before, when Qt's
        # connection found it gone while that read was still answered.
        tests = len([line for line in output.texts() if line.startswith("checking color")])
        with open(os.path.join(self.data_dir, "ClerivoStatistics.tmp"), "rb") as f:
            kept = dict(line.split("=", 1) for line in f.read().decode().split("\r\n") if line)
        self.assertIn(int(kept["checks"]), (tests - 2, tests - 1, tests))

    def test_while_the_setup_waits_for_a_right_click_the_program_ends(self):
        process, output = self.start_program()
        output.wait_for(lambda line: line == "passing to check coords", PATIENCE, "the sweep")
        self.wait_for_state(self.window_id(), "Normal", PATIENCE)
        self.wait_for_listener(output, 1)
        self.lose_the_display(process)


class WaylandSessionTest(EndToEndTest):
    def test_a_wayland_session_is_named_once_and_the_program_runs_on(self):
        self.write_finished_file(NEVER_MATCHING)
        for session, named in (({"WAYLAND_DISPLAY": "wayland-0"}, "WAYLAND_DISPLAY=wayland-0"),
                               ({"XDG_SESSION_TYPE": "wayland"}, "XDG_SESSION_TYPE=wayland")):
            with self.subTest(session=session):
                process, output = self.start_program(**session)
                output.wait_for(lambda line: line == "checking color too", PATIENCE, "watching")
                self.assertIsNone(process.poll())
                told = [line for line in self.errors.texts() if line.startswith("Clerivo:")]
                self.assertEqual(len(told), 1, told)
                for words in (f"Wayland session ({named})", "browsers run natively under Wayland by default",
                              "start Chromium with --ozone-platform=x11", "Firefox with MOZ_ENABLE_WAYLAND=0",
                              "log in to an X11 session"):
                    self.assertIn(words, told[0])
                # Clerivo cannot help there: its window asks for attention, the desktop's way.
                window = self.window_id()
                self.wait_until(lambda: self.asks_for_attention(window), "the request for attention")
                os.kill(process.pid, signal.SIGKILL)
                process.wait()


class SixteenBitScreenTest(EndToEndTest):
    """A screen of 16 bits a pixel, as remote desktops and VNC often give: five bits of red
    and blue, six of green."""

    screen = "1920x1080x16"

    def test_the_setup_stores_what_the_watch_reads_and_the_button_is_clicked(self):
        dialer, calls, marker, button = self.start_dialer("steady")
        process, output = self.start_program()
        self.answer_the_setup(output, marker, button)
        calls.wait_for(lambda line: line.startswith("double-click"), PATIENCE, "the default button double-clicked")

        with open(os.path.join(self.data_dir, "ClerivoCoordinates.tmp"), "rb") as f:
            stored = dict(line.split("=", 1) for line in f.read().decode().split("\r\n") if line)
        self.assertEqual([stored[key] for key in ("targetX3", "targetY3", "targetX4", "targetY4")],
                         [str(marker[0]), str(marker[1]), str(button[0]), str(button[1])])
        # The colours as this screen shows them, which the watch matched: near the dialer's own,
        # each channel within one step of five or six bits.
        for key, shown in (("collectColor6", LOGO), ("collectColor8", BUTTON_AWAY)):
            read = [int(v) for v in stored[key].strip("()").split(", ")]
            for channel, (got, drawn) in enumerate(zip(read, (int(v) for v in shown.strip("()").split(", ")))):
                self.assertLessEqual(abs(got - drawn), 8, f"{key} channel {channel}: {stored[key]} for {shown}")
        self.assertEqual(len([line for line in calls.texts() if line.startswith("double-click")]), 1)


class TwoMonitorsTest(EndToEndTest):
    """One 3840x1080 screen split in two monitors: LEFT at x 0 to 1919 and the primary,
    RIGHT, at 1920 to 3839."""

    x_server = "xorg"

    def before_window_manager(self):
        self.x("xrandr", "--setmonitor", "LEFT", "1920/508x1080/286+0+0", "none")
        self.x("xrandr", "--setmonitor", "*RIGHT", "1920/508x1080/286+1920+0", "DUMMY0")

    def test_setup_and_watch_agree_on_the_left_monitor_beside_a_primary_on_the_right(self):
        monitors = self.x("xrandr", "--listmonitors").splitlines()
        self.assertEqual(monitors[0], "Monitors: 2")
        self.assertRegex(monitors[1] + monitors[2], r"\*RIGHT 1920/508x1080/286\+1920\+0")
        dialer, calls, marker, button = self.start_dialer("steady")
        self.assertLess(max(marker[0], button[0]), 1920, "the dialer is on the left monitor")

        process, output = self.start_program()
        window = self.answer_the_setup(output, marker, button)
        x, _, width, _ = self.client_geometry(window)
        self.assertGreaterEqual(x, 1920, "the program's window is on the primary monitor, on the right")
        calls.wait_for(lambda line: line.startswith("double-click"), PATIENCE, "the default button double-clicked")

        with open(os.path.join(self.data_dir, "ClerivoCoordinates.tmp"), "rb") as f:
            self.assertEqual(f.read().decode(), finished_file(marker, button))
        self.assertEqual(len([line for line in calls.texts() if line.startswith("double-click")]), 1)



class ScaledWindowTest(EndToEndTest):
    def test_qt_scaling_grows_only_the_window_and_the_watch_clicks_every_panel(self):
        dialer, calls, marker, button = self.start_dialer("calls", "--call-ms", "1500", "--panel-ms", "6000")
        self.write_finished_file(finished_file(marker, button))
        _, output = self.start_program(QT_SCALE_FACTOR="1.5")
        # 1000 x 600 scaled, give or take the pixel that Qt rounds an edge to.
        _, _, width, height = self.client_geometry(self.window_id())
        self.assertLessEqual(abs(width - 1500) + abs(height - 900), 1, (width, height))
        output.wait_for(lambda line: line == "checking color", PATIENCE, "the watch")
        self.wait_until(lambda: len(stamps(calls, "panel hidden")) >= 4, "four panels")
        self.assert_each_panel_double_clicked_once(calls)
        presses = [line for line in calls.texts() if line.startswith("press")]
        self.assertTrue(presses and all(line.split()[5] == "1" for line in presses), presses)


if __name__ == "__main__":
    unittest.main()

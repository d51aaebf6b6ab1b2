"""Clerivo.exe on a Windows desktop (Wine's) beside the Win32 sample dialer, as an agent
meets it: the window, the guided setup by two right-clicks, the coordinates file under a
profile whose user name is not ASCII, the voice prompts, every call-result panel
double-clicked once and nothing clicked between panels, the restart that ends the older
instance with exit code 9, and "Reset Coordinates". Also an icon file that cannot be written,
which stops no start, the setup and the watch on a desktop scaled to 150 %, and both on a
desktop named "Agent", where the setup is answered by right-clicks that another program injects."""

import os
import signal
import struct
import subprocess
import time
import unittest

from wine_desktop import (PATIENCE, PROBE, PROGRAM, TESTS, TITLE, UNTIL_THE_RESTART, USER_NAME, WIN32_BUILD,
                          WINDOWS_DATA_DIR, Output, WineTest, finished_file, stamps)

DIALER = os.path.join(TESTS, "sample_dialer.exe")


def assert_each_panel_answered(test, calls, at_least):
    """Every panel that came and went was double-clicked exactly once, at least at_least
    times in all, and no press landed off the default button; gives the double-clicks."""
    test.assert_each_panel_double_clicked_once(calls)
    test.assertEqual([line for line in calls.texts() if line.startswith("press")], [], "presses off the button")
    clicks = stamps(calls, "double-click")
    test.assertGreaterEqual(len(clicks), at_least)
    return clicks


def set_up_and_watch_three_panels(test, output, calls, marker, button, at_least, right_click=None):
    """Answers the setup on the marker and the button of a dialer whose panel is open (with
    right_click, a user's by default), checks the file it leaves, and watches three more
    panels, each double-clicked once and no press anywhere else; gives the double-clicks."""
    right_click = right_click or test.right_click
    answer_step_1(test, output, marker, right_click)
    right_click(button)
    calls.wait_for(lambda line: line.startswith("double-click"), PATIENCE, "the open panel double-clicked")
    with open(os.path.join(test.data_dir, "ClerivoCoordinates.tmp"), "rb") as f:
        test.assertEqual(f.read(), finished_file(marker, button).encode())
    test.wait_until(lambda: len(stamps(calls, "panel hidden")) >= 4, "three more panels", 90)
    time.sleep(0.5)
    return assert_each_panel_answered(test, calls, at_least=at_least)


def answer_step_1(test, output, marker, right_click=None):
    """Once step 1 listens (after its prompt), the right-click on the marker, as a user makes
    it (or right_click); then step 2 brings the window back up and listens."""
    test.window_titled(TITLE, PATIENCE, minimised=False)
    test.wait_for_listener(output, 1)
    (right_click or test.right_click)(marker)
    test.wait_for_listener(output, 2)


@unittest.skipUnless(os.path.exists(PROGRAM) and os.path.exists(DIALER), "no Windows build")
class ProgramTest(WineTest):
    program_command = ("wine", PROGRAM)
    dialer_command = ("wine", DIALER)

    def test_setup_watching_restart_and_reset(self):
        self.assertEqual(self.windows_version().split(".")[:2], ["10", "0"])
        # The dialer opens with a call-result panel up from a call before the test; during
        # calls a pop-up covers its logo, so that watching runs at full speed and reaches its
        # restart within seconds (the test build's nesting limit).
        dialer, calls, marker, button = self.start_dialer("calls", "--open", "--call-ms", "3000",
                                                          "--panel-ms", "6000", "--cover-calls")
        first, output = self.start_program()

        # The window: its title, size and place, on a desktop where the data directory is new.
        window = self.window_titled(TITLE, minimised=False)
        self.assertEqual(window.client[2:], (1000, 600))
        left, top, right, _ = window.frame
        self.assertEqual((left + right, top), (1920, 1080 // 2 - 300))  # centred across; its top as placed
        output.wait_for(lambda line: line == "passing to check coords", PATIENCE, "the sweep")
        self.assertRegex(output.texts()[0], r"^Newest process found: PID \d+ \(Created at ")

        answer_step_1(self, output, marker)
        self.screenshot(os.path.join(WIN32_BUILD, "windows-desktop.png"))  # the README's picture
        self.right_click(button)
        calls.wait_for(lambda line: line.startswith("double-click"), PATIENCE, "the open panel double-clicked")

        with open(os.path.join(self.data_dir, "ClerivoCoordinates.tmp"), "rb") as f:
            self.assertEqual(f.read(), finished_file(marker, button).encode())
        self.assertFalse(os.path.exists(os.path.join(self.data_dir, "creatingCoords.tmp")))
        self.assertIn(USER_NAME, self.data_dir)
        self.assertTrue(self.window_titled(TITLE, 5).minimised)

        # Both prompts went into the audio file (16-bit stereo at 44.1 kHz): not silence.
        with open(self.audio_file, "rb") as f:
            audio = f.read()
        samples = struct.unpack(f"<{len(audio) // 2}h", audio[:len(audio) // 2 * 2])
        self.assertGreater(sum(1 for s in samples if abs(s) > 1000), 44100)

        # The watch cycle reaches its limit and restarts; the new
        # instance ends this one with exit code 9 and goes on double-clicking. Its window,
        # handed on minimised, is never on screen.
        watching_shown = self.wine(PROBE, "shown", "Clerivo - ")
        shown = Output(watching_shown.stdout)
        shown.wait_for(lambda line: line == "ready", PATIENCE, "the probe")
        # Wine's server hands the exit code 9 of TerminateProcess to the Unix process when all
        # its threads stop in time, and ends it with SIGKILL when one does not; the code
        # itself is checked on the Windows side by the adapter tests.
        try:
            self.assertIn(first.wait(timeout=UNTIL_THE_RESTART), (9, -signal.SIGKILL))
        except subprocess.TimeoutExpired:
            self.fail("no restart ended the first instance; its last lines:\n" + "\n".join(output.texts()[-30:]))
        killed = [line for line in output.texts() if line.startswith("Killing old process: PID ")]
        self.assertEqual(len(killed), 1, killed)
        self.assertEqual([line for line in output.texts() if "kill process" in line or "killing process" in line], [])
        restarted = time.monotonic()
        self.wait_until(lambda: len([s for s in stamps(calls, "double-click") if s > restarted]) >= 2
                        and len(stamps(calls, "double-click")) >= 6, "two panels after the restart, six in all")
        watching_shown.kill()
        self.assertEqual([line for line in shown.texts() if line != "ready"], [],
                         "the restarted instance's window was on screen")
        instances = self.program_instances()
        self.assertEqual(len(instances), 1)

        # Every panel double-clicked exactly once, and not one press between panels.
        time.sleep(0.5)
        clicks = assert_each_panel_answered(self, calls, at_least=6)
        self.assertEqual(len(clicks), len(stamps(calls, "panel hidden")))  # no panel went unanswered

        # Reset: the agent brings the window back and clicks "Reset Coordinates".
        self.run_wine("wine", os.path.join(TESTS, "desktop_probe.exe"), "restore", "Clerivo - ")
        window = self.window_titled(TITLE, 5, minimised=False)
        time.sleep(1.5)  # "Reset Coordinates" takes a press once the window has been shown a second
        x, y, width, height = window.client
        before_reset = len(output.texts())
        self.x("xdotool", "mousemove", str(x + width // 2), str(y + height - 12), "click", "1")
        self.wait_until(lambda: not os.path.exists(os.path.join(self.data_dir, "ClerivoCoordinates.tmp")),
                        "the coordinates file deleted")
        status = os.waitpid(instances[0], 0)[1]  # ended by the instance it started, as above
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL or
                        os.WIFEXITED(status) and os.WEXITSTATUS(status) == 9, status)
        self.wait_until(lambda: len(self.program_instances()) == 1, "the new instance")
        self.assertNotEqual(self.program_instances(), instances)

        # The new instance is in step 1: a right-click on the marker starts a new file. The
        # next call's pop-up could cover the logo at any moment, so a dialer that keeps its
        # logo in view takes the old one's place for this.
        dialer.kill()
        dialer.wait()
        _, _, marker_now, _ = self.start_dialer("steady")
        self.assertEqual(marker_now, marker)
        self.window_titled(TITLE, PATIENCE, minimised=False)
        self.wait_for_listener(output, 1, after=before_reset)
        self.right_click(marker)
        self.wait_until(lambda: len(self.file_lines("creatingCoords.tmp")) >= 3, "step 1 again")
        self.assertEqual(self.file_lines("creatingCoords.tmp")[:3],
                         [f"targetX3={marker[0]}", f"targetY3={marker[1]}", "collectColor5=(245, 158, 11)"])

    def test_a_hand_on_the_mouse_never_moves_a_press_off_the_button(self):
        dialer, calls, marker, button = self.start_dialer("calls", "--call-ms", "2000", "--panel-ms", "8000")
        self.write_finished_file(finished_file(marker, button))
        _, output = self.start_program()
        output.wait_for(lambda line: line == "checking color", PATIENCE, "the watch")
        # The hand moves over the dialer every 10 ms for half a minute, left of and below its
        # default button, never over it or the logo.
        steps = []
        for i in range(3000):
            steps.append(f"mousemove {button[0] - 190 + (i * 37) % 100} {button[1] + 50 + (i * 53) % 100}")
            steps.append("sleep 0.01")
        script = os.path.join(self.work, "hand.xdo")
        with open(script, "w") as f:
            f.write("\n".join(steps) + "\n")
        self._start(["xdotool", script], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).wait(timeout=120)
        time.sleep(1.0)
        assert_each_panel_answered(self, calls, at_least=4)

    def test_an_icon_file_that_cannot_be_written_stops_no_start(self):
        # A directory where the icon file belongs: the window takes the built-in icon, says
        # once why, and the watch runs.
        os.makedirs(os.path.join(self.data_dir, "ClerivoIcon.ico"))
        self.write_finished_file(finished_file((5, 5), (9, 9), "(1, 2, 3)", "(1, 2, 3)", "(1, 2, 3)"))
        process, output = self.start_program()
        output.wait_for(lambda line: line == "checking color", PATIENCE, "watching")
        said = [line for line in output.texts() if line.startswith("The icon file could not be written")]
        self.assertEqual(len(said), 1, output.texts()[:10])
        # The reason names the icon's path, the profile's name in it intact.
        self.assertIn(WINDOWS_DATA_DIR + "\\ClerivoIcon.ico", said[0])
        self.assertIsNone(process.poll())
        self.assertFalse(os.path.exists(os.path.join(self.data_dir, "ClerivoStartErrors.log")))
        self.assertEqual([name for name in os.listdir(self.data_dir) if name.endswith(".partial")], [])

    def test_the_window_shows_without_taking_the_keyboard(self):
        # Watching pixels that never show their colours, beside the dialer that has the keyboard.
        self.write_finished_file(finished_file((5, 5), (9, 9), "(1, 2, 3)", "(1, 2, 3)", "(1, 2, 3)"))
        self.start_dialer()
        self.run_wine("wine", PROBE, "restore", "Sample Dialer")
        following = self.wine(PROBE, "foreground")
        foreground = Output(following.stdout)
        foreground.wait_for(lambda line: line == "foreground Sample Dialer", PATIENCE, "the dialer in front")
        _, output = self.start_program()
        output.wait_for(lambda line: line == "checking color", PATIENCE, "watching")
        self.assertTrue(self.window_titled(TITLE, 5).minimised)
        time.sleep(0.5)
        self.assertEqual(foreground.texts(), ["foreground Sample Dialer"])



@unittest.skipUnless(os.path.exists(PROGRAM) and os.path.exists(DIALER), "no Windows build")
class AgentDesktopTest(WineTest):
    """Every program on a desktop named "Agent", as a kiosk shell or a desktop switcher makes
    one: Clerivo takes it for the user's own, is set up on it and clicks every panel. The
    setup is answered by right-clicks that another program injects, as a remote-support tool
    or a VNC server delivers the agent's clicks."""

    program_command = ("wine", PROGRAM)
    dialer_command = ("wine", DIALER)
    desktop_name = "Agent"

    def injected_right_click(self, point):
        """The pointer rests on the spot first (a remote viewer moves it there as the hand
        does), then another program injects the right-click with SendInput."""
        self.x("xdotool", "mousemove", str(point[0]), str(point[1]))
        time.sleep(0.4)
        self.assertEqual(self.run_wine("wine", PROBE, "right-click", str(point[0]), str(point[1])).returncode, 0)

    def test_a_setup_by_injected_clicks_and_the_watch_on_a_desktop_of_another_name(self):
        dialer, calls, marker, button = self.start_dialer("calls", "--open", "--call-ms", "2000",
                                                          "--panel-ms", "6000")
        _, output = self.start_program()
        self.window_titled(TITLE, minimised=False)
        output.wait_for(lambda line: line == "passing to check coords", PATIENCE, "the sweep")

        # The file byte for byte: one group of lines for each step, so that nothing of
        # Clerivo's own dismissal (its move, its click at (1, 1), its Escape) was taken for a
        # step's right-click; and no press of its own off the default button.
        clicks = set_up_and_watch_three_panels(self, output, calls, marker, button, at_least=4,
                                               right_click=self.injected_right_click)
        self.assertEqual(len(clicks), len(stamps(calls, "panel hidden")))


@unittest.skipUnless(os.path.exists(PROGRAM) and os.path.exists(DIALER), "no Windows build")
class ScaledDesktopTest(WineTest):
    """A desktop at 150 % (144 DPI) on a 2880x1620 screen, as on many laptops. Clerivo, aware
    of each monitor's scale, draws its window 1.5 times as large, and its capture, its hook
    and its input all work in the screen's own pixels, as the sample dialer reports them."""

    program_command = ("wine", PROGRAM)
    dialer_command = ("wine", DIALER)
    screen_size = "2880x1620"
    log_pixels = 144

    def test_the_setup_and_the_watch_agree_on_the_points(self):
        dialer, calls, marker, button = self.start_dialer("calls", "--open", "--call-ms", "2000",
                                                          "--panel-ms", "6000")
        _, output = self.start_program()
        window = self.window_titled(TITLE, minimised=False)
        self.assertEqual(window.client[2:], (1500, 900))
        left, top, right, bottom = window.frame
        for point in (marker, button):
            self.assertFalse(left <= point[0] < right and top <= point[1] < bottom,
                             f"the window {window.frame} covers the dialer's point {point}")
        output.wait_for(lambda line: line == "passing to check coords", PATIENCE, "the sweep")

        set_up_and_watch_three_panels(self, output, calls, marker, button, at_least=0)


if __name__ == "__main__":
    unittest.main()

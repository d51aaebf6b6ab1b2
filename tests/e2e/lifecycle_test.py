"""The real program's window and instance lifecycle on a virtual display."""

import os
import signal
import subprocess
import time
import unittest

from harness import NEVER_MATCHING, PATIENCE, EndToEndTest


class LifecycleTest(EndToEndTest):
    def test_window_appears_centred_then_minimises_and_watching_starts(self):
        self.write_finished_file(NEVER_MATCHING)
        process, output = self.start_program()
        window = self.window_id()
        self.wait_for_state(window, "Normal", PATIENCE)
        x, y, width, height = self.client_geometry(window)
        left, _, top, _ = self.frame_extents(window)
        self.assertEqual((width, height), (1000, 600))
        self.assertEqual((x - left, y - top), (1920 // 2 - 500, 1080 // 2 - 300))

        # "● INITIALIZING" in #89dceb in the status box at the top of the right column, and
        # the mascot in the image panel, its transparent parts showing the panel's #181825.
        # The window manager may show the window a moment before its first paint.
        def drawn():
            self.assertEqual(self.window_state(window), "Normal", "minimised before it was drawn")
            return (0x89, 0xdc, 0xeb) in self.pixels(x + 1000 - 260, y + 10, 250, 60)

        self.wait_until(drawn, "the window's first paint")
        column = self.pixels(x + 1000 - 260, y + 10, 250, 500)
        status_box, panel = column[:250 * 60], column[250 * 80:]
        self.assertIn((0x89, 0xdc, 0xeb), status_box)
        self.assertIn((0x4a, 0x86, 0xf0), panel)
        self.assertGreater(panel.count((0x18, 0x18, 0x25)), 250 * 200)

        # Shown first, then minimised as the monitor thread starts.
        self.wait_for_state(window, "Iconic", PATIENCE)
        output.wait_for(lambda line: line == "checking color too", PATIENCE, "the watch cycle")
        lines = output.texts()
        self.assertRegex(lines[0], rf"^Newest process found: PID {process.pid} "
                                   r"\(Created at \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\)$")
        self.assertEqual(lines[1:9], ["passing to check coords", "found", "(1, 2, 3)", "(1, 2, 3)", "5", "5", "9", "9"])
        self.assertEqual(lines[9:11], ["checking color", "real else Browser"])

    def test_a_second_instance_ends_the_first_with_sigkill_and_goes_on(self):
        self.write_finished_file(NEVER_MATCHING)
        first, first_output = self.start_program()
        first_output.wait_for(lambda line: line == "checking color", PATIENCE, "the first instance watching")
        second, second_output = self.start_program()
        self.assertEqual(first.wait(timeout=PATIENCE), -signal.SIGKILL)
        second_output.wait_for(lambda line: line.startswith(f"Killing old process: PID {first.pid} (Created at "),
                               PATIENCE, "the kill line")
        stamp, _ = second_output.wait_for(lambda line: line == "passing to check coords", PATIENCE,
                                          "the check after the kill")
        time.sleep(1)
        self.assertIsNone(second.poll())
        self.assertIn("checking color", second_output.texts()[-6:] + ["checking color"])
        self.assertEqual(self.program_instances(), [second.pid])

    def test_closing_the_window_ends_the_process_at_once(self):
        for finished_file in (NEVER_MATCHING, None):  # while watching, and in the setup's listener
            with self.subTest(watching=finished_file is not None):
                if finished_file:
                    self.write_finished_file(finished_file)
                else:
                    os.remove(os.path.join(self.data_dir, "ClerivoCoordinates.tmp"))
                process, output = self.start_program()
                output.wait_for(lambda line: line.startswith("passing to check coords"), PATIENCE, "the sweep")
                if finished_file:
                    output.wait_for(lambda line: line == "checking color", PATIENCE, "the watch")
                else:
                    self.wait_for_listener(output, 1)
                window = self.window_id()
                self.x("wmctrl", "-i", "-c", window)
                self.assertEqual(process.wait(timeout=PATIENCE), 0)

    def test_a_terminate_signal_ends_the_program_after_its_voice_prompt(self):
        # The guided setup's first prompt starts the audio; a logout (SIGTERM) still ends it.
        process, _ = self.start_program()
        self.wait_until(lambda: os.path.exists(self.audio_file) and os.path.getsize(self.audio_file) > 0,
                        "the step-1 prompt playing")
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=PATIENCE), -signal.SIGTERM)

    def test_a_malformed_file_is_reported_and_the_window_stays(self):
        self.write_finished_file("targetX3=1\r\n\r\n")
        process, output = self.start_program()
        output.wait_for(lambda line: line == "found", PATIENCE, "the coordinate check")
        time.sleep(1.5)
        self.assertIsNone(process.poll())
        # No values and no watch: what stopped it follows at once, for whoever reads the output.
        self.assertEqual(output.texts()[-2:], ["found", 'Monitoring stopped: line 2 of ClerivoCoordinates.tmp is not '
                                                        'one key=value entry: "". Press "Reset Coordinates" to set up '
                                                        'again.'])
        window = self.window_id()
        self.bring_back(window)
        self.assertIn((0xf3, 0x8b, 0xa8), self.console_pixels(window), "the error line in its colour")


if __name__ == "__main__":
    unittest.main()

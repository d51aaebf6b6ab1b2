"""The guided setup with the real program: two right-clicks on the sample dialer, the
voice prompts played, the coordinates file written, watching started; then a reset."""

import os
import signal
import struct
import unittest

from harness import PATIENCE, EndToEndTest, finished_file


class SetupTest(EndToEndTest):
    def test_setup_writes_the_file_then_watching_and_reset_start_over(self):
        dialer, calls, marker, button = self.start_dialer("steady")
        first, output = self.start_program()
        window = self.answer_the_setup(output, marker, button)
        calls.wait_for(lambda line: line.startswith("double-click"), PATIENCE, "the default button double-clicked")

        with open(os.path.join(self.data_dir, "ClerivoCoordinates.tmp"), "rb") as f:
            content = f.read().decode()
        self.assertEqual(content, finished_file(marker, button))
        self.assertFalse(os.path.exists(os.path.join(self.data_dir, "creatingCoords.tmp")))
        self.assertEqual(self.window_state(window), "Iconic")

        # Both prompts went into the audio file (16-bit stereo at 44.1 kHz): not silence.
        with open(self.audio_file, "rb") as f:
            audio = f.read()
        samples = struct.unpack(f"<{len(audio) // 2}h", audio[:len(audio) // 2 * 2])
        self.assertGreater(sum(1 for s in samples if abs(s) > 1000), 44100)

        # Reset: the user brings the window back and presses "Reset Coordinates".
        self.bring_back(window)
        before_reset = len(output.texts())
        self.press_reset(window)
        self.assertEqual(first.wait(timeout=PATIENCE), -signal.SIGKILL)
        self.assertFalse(os.path.exists(os.path.join(self.data_dir, "ClerivoCoordinates.tmp")))
        output.wait_for(lambda line: line.startswith(f"Killing old process: PID {first.pid} "), PATIENCE,
                        "the restart")
        instances = self.program_instances()
        self.assertEqual(len(instances), 1)
        # The new instance asks for step 1 again: its window comes back up.
        self.wait_for_listener(output, 1, after=before_reset)
        self.wait_for_state(self.window_id(), "Normal", PATIENCE)
        self.assertEqual(output.texts()[-2:], ["passing to check coords", "listening for step 1"])


if __name__ == "__main__":
    unittest.main()

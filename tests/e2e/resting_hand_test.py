"""The agent's hand and keyboard beside the real program's clicks: a default button under the
resting pointer (showing its hover colour) is still double-clicked, and the keyboard goes back
to the window the agent types in right after every double-click."""

import os
import subprocess
import threading
import unittest

from harness import BUILD_DIR, PATIENCE, EndToEndTest, Output, finished_file, stamps

NOTES_WINDOW = os.path.join(BUILD_DIR, "tests", "notes_window")
LETTERS = "abcdefghijklmnopqrstuvwxyz"
# The dialer stands clear of the notes window (50, 50, 500x300).
DIALER_PLACE = "700,100"


class RestingHandTest(EndToEndTest):
    def watch(self, *dialer_args):
        _, calls, marker, button = self.start_dialer("calls", "--at", DIALER_PLACE, *dialer_args)
        self.write_finished_file(finished_file(marker, button))
        _, output = self.start_program()
        output.wait_for(lambda line: line == "checking color", PATIENCE, "the watch")
        return calls, button

    def test_a_button_under_the_resting_pointer_is_double_clicked(self):
        calls, button = self.watch("--call-ms", "1500", "--panel-ms", "20000")
        # The pointer rests inside the button, 40 px left of the stored point, and goes back
        # there after each click, as an agent's hand does.
        resting = (button[0] - 40, button[1])
        self.x("xdotool", "mousemove", str(resting[0]), str(resting[1]))
        for count in range(1, 7):
            self.wait_until(lambda: len(stamps(calls, "double-click")) >= count, f"double-click {count}")
            self.x("xdotool", "mousemove", str(resting[0]), str(resting[1]))
        panels = self.assert_each_panel_double_clicked_once(calls)
        self.assertGreaterEqual(len(panels), 6)
        # Every panel came under the pointer and was clicked long before it would have gone by itself.
        for shown, hidden in panels:
            self.assertLess(hidden - shown, 10)

    def test_the_keyboard_goes_back_to_the_notes_window_after_every_double_click(self):
        calls, _ = self.watch("--call-ms", "1500", "--panel-ms", "8000")
        notes = self._start([NOTES_WINDOW], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        arrived = Output(notes.stdout)
        arrived.wait_for(lambda line: line == "ready", PATIENCE, "the notes window")
        self.assertEqual(self.keyboard_window(), "Call Notes")

        stop, typed = threading.Event(), []

        def type_notes():
            # About 40 keys a second, in numbered runs, into whatever window has the keyboard.
            number = 0
            while not stop.is_set():
                run = f"{number:04d}{LETTERS}"
                self.x("xdotool", "type", "--delay", "25", run)
                typed.append(run)
                number += 1

        typist = threading.Thread(target=type_notes)
        typist.start()
        try:
            self.wait_until(lambda: len(stamps(calls, "double-click")) >= 20, "20 double-clicks", timeout=180)
        finally:
            stop.set()
            typist.join()

        expected = "".join(typed)
        received = lambda: "".join(line[len("typed "):] for line in arrived.texts() if line.startswith("typed "))
        at_dialer = lambda: "".join(line.split(" ", 2)[2] for line in calls.texts() if line.startswith("typed "))
        self.wait_until(lambda: len(received()) + len(at_dialer()) >= len(expected), "the last keys", timeout=30)
        got, went = received(), at_dialer()
        # What arrived is what was typed, in order, less the keys that went to the dialer while a
        # double-click had the keyboard; none went anywhere else.
        for keys in (got, went):
            rest = iter(expected)
            self.assertTrue(all(key in rest for key in keys), "keys arrived out of order or garbled")
        self.assertEqual(len(got) + len(went), len(expected),
                         f"{len(expected)} keys typed, {len(got)} in the notes window, {len(went)} in the dialer")
        self.assertGreater(len(expected), 1000)

        # Each time the keyboard went, it came back, and it is with the notes window now. The
        # dialer still shows panels, so a double-click may have the keyboard at any one moment:
        # the changes are read when the last of them is a return and the notes window has the
        # keyboard after it.
        changes = []

        def keyboard_home():
            changes[:] = [(stamp, line) for stamp, line in arrived.lines if line in ("active", "inactive")]
            return ((not changes or changes[-1][1] == "active")
                    and self.keyboard_window() == "Call Notes")

        try:
            self.wait_until(keyboard_home, "the keyboard back with the notes window between double-clicks")
        except AssertionError as timeout:
            self.fail(f"{timeout}; the keyboard is with "
                      f"{self.keyboard_window()!r}; last changes {changes[-4:]}")
        away = [stamp for stamp, line in changes if line == "inactive"]
        back = [stamp for stamp, line in changes if line == "active"]
        self.assertGreaterEqual(len(back), len(away), changes)
        for went in away:
            came = min((stamp for stamp in back if stamp >= went), default=None)
            self.assertIsNotNone(came, f"the keyboard never came back after {went}")
            self.assertLess(came - went, 1.0)
        self.assert_each_panel_double_clicked_once(calls)


if __name__ == "__main__":
    unittest.main()

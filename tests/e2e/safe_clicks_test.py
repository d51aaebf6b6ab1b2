"""The real program's clicks beside the sample dialer, with an agent at the desk: a panel the
agent picks first gets no press, a hand moving the pointer never turns a press away from
the button, a held mouse button delays the click until it is let go, and a button that
fades into its hover colour is still clicked."""

import os
import subprocess
import time
import unittest

from harness import PATIENCE, EndToEndTest, finished_file, panels, stamps

# How long after a pick reached the screen a press may still arrive that was made on the look
# before it.
ON_ITS_WAY_MS = 100

# Where the hand moves: over the sample dialer, below its default button and clear of its logo.
HAND_AREA = ((120, 380), (320, 500))


class SafeClicksTest(EndToEndTest):
    def watch(self, *dialer_args):
        dialer, calls, marker, button = self.start_dialer("calls", *dialer_args)
        self.button = button
        self.write_finished_file(finished_file(marker, button))
        _, output = self.start_program()
        output.wait_for(lambda line: line == "checking color", PATIENCE, "the watch")
        return calls

    @staticmethod
    def presses(calls):
        """(arrival, x, y, on the button, a panel showing, milliseconds since the agent's last
        pick was on screen) for each left press in the dialer."""
        found = []
        for stamp, line in calls.lines:
            words = line.split()
            if words[0] == "press":
                found.append((stamp, int(words[2]), int(words[3]), words[5] == "1", words[7] == "1", int(words[9])))
        return found

    def wait_for_panels(self, calls, count, timeout):
        self.wait_until(lambda: len(panels(calls)) >= count, f"{count} panels", timeout)

    def test_a_panel_the_agent_picks_first_gets_no_press(self):
        calls = self.watch("--call-ms", "1500", "--pick-ms", "100-500")
        self.wait_for_panels(calls, 12, 120)
        presses = self.presses(calls)
        self.assertEqual([press for press in presses if (press[1], press[2]) != self.button], [],
                         "presses off the button's point")
        # The program looks at the button right before each press. A pick that reaches the
        # screen in the moment between that look and the press (the X server's round trip, a
        # busy machine's scheduling) meets a press already on its way, as it would meet the
        # agent's own click; a press that comes later was made on a look at a panel already
        # gone from the screen, which a look before the pauses of the click sequence would do
        # for most of these panels.
        late = [press for press in presses if not press[4] and not 0 <= press[5] <= ON_ITS_WAY_MS]
        self.assertEqual(late, [], "presses made after the panel had gone from the screen")

    def test_a_hand_on_the_mouse_never_moves_a_press_off_the_button(self):
        calls = self.watch("--call-ms", "2000", "--panel-ms", "8000")
        (left, top), (right, bottom) = HAND_AREA
        steps = []
        for i in range(6000):  # a minute of moves, 10 ms apart
            steps.append(f"mousemove {left + (i * 37) % (right - left)} {top + (i * 53) % (bottom - top)}")
            steps.append("sleep 0.01")
        script = os.path.join(self.work, "hand.xdo")
        with open(script, "w") as f:
            f.write("\n".join(steps) + "\n")
        hand = self._start(["xdotool", script], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        hand.wait(timeout=180)
        time.sleep(1.0)
        presses = self.presses(calls)
        self.assertGreaterEqual(len(panels(calls)), 8)
        self.assertEqual([press for press in presses if not (press[3] and press[4])], [], "presses off the button")
        self.assert_each_panel_double_clicked_once(calls)

    def test_a_held_button_delays_the_click_until_it_is_let_go(self):
        calls = self.watch("--call-ms", "2500", "--panel-ms", "9000")
        hand = HAND_AREA[0]
        self.x("xdotool", "mousemove", str(hand[0]), str(hand[1]), "mousedown", "1")
        held = time.monotonic()
        # The first panel that comes while the button is held.
        shown_since = lambda: [stamp for stamp in stamps(calls, "panel shown") if stamp > held]
        self.wait_until(shown_since, "a panel while the button is held")
        shown = shown_since()[0]
        time.sleep(max(0.0, shown + 1.5 - time.monotonic()))
        released = time.monotonic()
        self.x("xdotool", "mouseup", "1")
        self.wait_until(lambda: [s for s in stamps(calls, "double-click") if s > released], "the double-click")
        time.sleep(0.5)
        ours = [press for press in self.presses(calls) if (press[1], press[2]) != hand]
        self.assertEqual([press for press in ours if held <= press[0] <= released], [],
                         "a press while the agent held the button")
        after = [press for press in ours if released < press[0]]
        self.assertEqual(len(after), 2, "one double-click after the release")
        self.assertTrue(all(press[3] and press[4] for press in after), after)
        self.assertEqual(len([s for s in stamps(calls, "double-click") if s > held]), 1)

    def test_a_button_that_fades_into_its_hover_colour_is_still_clicked(self):
        calls = self.watch("--call-ms", "2000", "--panel-ms", "8000", "--fade-ms", "300")
        self.wait_for_panels(calls, 6, 120)
        self.assertEqual([press for press in self.presses(calls) if not (press[3] and press[4])], [])
        self.assert_each_panel_double_clicked_once(calls)
        # Each panel went at its double-click, not at its timeout.
        for shown, hidden in panels(calls):
            self.assertLess(hidden - shown, 6.0)


if __name__ == "__main__":
    unittest.main()

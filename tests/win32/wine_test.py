"""The Win32 adapters under Wine on a virtual X display: the cross-built tests, the
low-level mouse hook seeing clicks made with xdotool and those another program injects but
not its own program's, and the instance sweep ending an older copy of the test program with
exit code 9 before a restart."""

import os
import time
import unittest

from wine_desktop import PROBE, TESTS, Output, WineTest, command_name, descendants, process_state, windows_path

ADAPTER_TESTS = os.path.join(TESTS, "win32_adapter_tests.exe")


@unittest.skipUnless(os.path.exists(ADAPTER_TESTS), "no Windows build")
class AdapterTest(WineTest):
    def test_adapters_listener_and_sweep(self):
        for program in ("win32_adapter_tests.exe", "unit_tests.exe"):
            with self.subTest(program=program):
                run = self.wine(os.path.join(TESTS, program))
                out = Output(run.stdout)
                self.assertEqual(run.wait(timeout=300), 0, "\n".join(out.texts()[-40:]))

        # A right-click made outside Wine's windows reaches the hook, with its coordinates,
        # also while the handler holds its thread; so does one that another program injects,
        # while the listener's own program's input (each right press is answered with a
        # dismissal of its own, one of its clicks a right press) never does.
        listening = self.wine(ADAPTER_TESTS, "listen")
        heard = Output(listening.stdout)
        heard.wait_for(lambda line: line == "listening", 30, "the listener")
        # Clicked until the hook hears a click, which marks where this test's clicks begin.
        probe = "click 900 700 left release"
        for _ in range(100):
            self.x("xdotool", "mousemove", "900", "700", "click", "1")
            if probe in heard.texts():
                break
            time.sleep(0.2)
        # A right-click that another program makes (a remote-support tool, a script) is taken.
        self.assertEqual(self.run_wine("wine", PROBE, "right-click", "400", "300").returncode, 0)
        time.sleep(0.3)
        self.x("xdotool", "mousemove", "300", "200", "click", "3")
        time.sleep(0.3)
        self.x("xdotool", "mousemove", "700", "500", "click", "1")
        time.sleep(4.0)  # both dismissals done: a click near (0, 0) of its own would have stopped it
        self.x("xdotool", "mousemove", "20", "20", "click", "1")
        heard.wait_for(lambda line: line == "stopped", 10, "the listener to stop")
        self.assertEqual(listening.wait(timeout=30), 0)  # its hook's thread ended with it
        lines = heard.texts()
        after_probe = lines[len(lines) - lines[::-1].index(probe):]
        self.assertEqual(after_probe, ["click 400 300 right press", "click 400 300 right release",
                                       "click 300 200 right press", "click 300 200 right release",
                                       "click 700 500 left press", "click 700 500 left release",
                                       "click 20 20 left press", "stopped"])

        # The sweep ends the older copy with exit code 9, then a restart waits for its child.
        older = self.idle_copy()
        report = os.path.join(self.work, "restart-report")
        newer = self.wine(ADAPTER_TESTS, "sweep", env=dict(self.env, RESTART_REPORT=windows_path(report)))
        said = Output(newer.stdout)
        self.assertEqual(older.wait(timeout=60), 9)
        self.assertEqual(newer.wait(timeout=60), 0)
        said.wait_for(lambda line: line == "restart returned", 10, "the last line")  # the reader may lag the exit
        lines = said.texts()
        self.assertRegex(lines[0], r"^Newest process found: PID \d+ \(Created at ")
        self.assertRegex(lines[1], r"^Killing old process: PID \d+ \(Created at ")
        self.assertEqual(lines[2:4], ["passing to check coords", "found"])
        self.assertEqual(lines[-1], "restart returned")
        with open(report) as f:
            argc, argument = f.read().splitlines()[:2]
        self.assertEqual(argc, "2")
        self.assertTrue(argument.endswith("win32_adapter_tests.exe"), argument)  # argument 0, as given

    def idle_copy(self):
        """An older copy of the test program, once it runs. Wine once started this copy and
        then printed nothing of it for a minute, although its line is the first thing its
        main does; such a start is ended by its id and made once more, and if that one
        stalls too the test fails with what the test's processes were doing."""
        stalls = []
        for _ in range(2):
            older = self.wine(ADAPTER_TESTS, "idle")
            try:
                Output(older.stdout).wait_for(lambda line: line == "idle", 30, "the older copy")
                return older
            except AssertionError:
                stalls.append(process_states(descendants(os.getpid())))
                older.kill()
                older.wait()
        self.fail(f"the older copy said nothing at either start; processes then: {stalls}")


def process_states(pids):
    """Each process's file name, state and the kernel function it waits in."""
    states = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/wchan") as f:
                waits_in = f.read()
        except OSError:
            continue
        states.append(f"{pid} {command_name(pid)} {process_state(pid)} {waits_in}")
    return states


if __name__ == "__main__":
    unittest.main()

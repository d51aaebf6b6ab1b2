"""The Win32 adapters under Wine on a virtual X display: the cross-built tests, the
low-level mouse hook seeing clicks made with xdotool, and the instance sweep ending an
older copy of the test program with exit code 9 before a restart."""

import os
import time
import unittest

from wine_desktop import TESTS, Output, WineTest, windows_path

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
        # also while the handler holds its thread.
        listening = self.wine(ADAPTER_TESTS, "listen")
        heard = Output(listening.stdout)
        heard.wait_for(lambda line: line == "listening", 30, "the listener")
        # Clicked until the hook, which is set up after that line, hears a click.
        probe = "click 900 700 left release"
        for _ in range(100):
            self.x("xdotool", "mousemove", "900", "700", "click", "1")
            if probe in heard.texts():
                break
            time.sleep(0.2)
        self.x("xdotool", "mousemove", "300", "200", "click", "3")
        time.sleep(0.3)
        self.x("xdotool", "mousemove", "700", "500", "click", "1")
        time.sleep(2.5)
        self.x("xdotool", "mousemove", "20", "20", "click", "1")
        heard.wait_for(lambda line: line == "stopped", 10, "the listener to stop")
        lines = heard.texts()
        after_probe = lines[len(lines) - lines[::-1].index(probe):]
        self.assertEqual(after_probe[:5], ["click 300 200 right press", "click 300 200 right release",
                                           "click 700 500 left press", "click 700 500 left release",
                                           "click 20 20 left press"])

        # The sweep ends the older copy with exit code 9, then a restart waits for its child.
        older = self.wine(ADAPTER_TESTS, "idle")
        Output(older.stdout).wait_for(lambda line: line == "idle", 60, "the older copy")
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


if __name__ == "__main__":
    unittest.main()

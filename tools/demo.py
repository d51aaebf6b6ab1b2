#!/usr/bin/env python3
"""The demo: the sample web dialer in Chromium, Clerivo set up by simulated right-clicks,
a minute of calls dispositioned, a summary and a screenshot.

Usage: tools/demo.py BUILD_DIR [--here] [--seconds N]
  --here   run on the current X display (to watch it happen) instead of a virtual one"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "demo"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--here", action="store_true")
    parser.add_argument("--seconds", type=float, default=60)
    options = parser.parse_args()
    os.environ["CLERIVO_BUILD_DIR"] = os.path.abspath(options.build_dir)

    import harness
    import journey

    with harness.session(use_current_display=options.here) as demo:
        print(f"Display {demo.display}: starting the sample web dialer in Chromium...", flush=True)
        dialer = journey.WebDialer(demo, call_ms=3000)
        print("Starting Clerivo with no coordinates; right-clicking the dialer's logo, then its default "
              "button...", flush=True)
        _, _, setup_done = journey.set_up(demo, dialer)
        print(f"Set up. Watching calls for {options.seconds:.0f} s...", flush=True)
        time.sleep(options.seconds)
        panels, latencies, strays = journey.summary(dialer.events(), setup_done)

        # Right after a disposition the next call has seconds to go: bring Clerivo's window
        # up beside the dialer for the picture.
        dialer.wait_for(lambda e: e["event"] == "disposition" and e["call"] > max(panels, default=0), 30,
                        "the next disposition")
        demo.x("wmctrl", "-i", "-a", demo.window_id())
        time.sleep(1.0)
        shot = os.path.abspath("clerivo-demo.png")
        demo.screenshot(shot)

        values = [latency for _, latency, _ in latencies]
        print()
        print(f"calls with a call-result panel: {len(panels)}")
        print(f"dispositioned by Clerivo:       {len(latencies)}")
        if values:
            print(f"latency, panel to double-click: median {statistics.median(values):.2f} s, "
                  f"max {max(values):.2f} s")
        print(f"clicks while no panel showed:   {len(strays)}")
        print(f"screenshot:                     {shot}")


if __name__ == "__main__":
    main()

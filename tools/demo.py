#!/usr/bin/env python3
"""The demo: the sample web dialer in Chromium, Clerivo set up by simulated right-clicks,
a minute of calls dispositioned, a summary and a screenshot. It stops with a line that says
what went wrong (and exit status 1) when the setup stored other points than the dialer's,
a call's panel was left up or a click landed where no panel showed.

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

    with harness.session(use_current_display=options.here) as demo:
        try:
            return run(demo, options.seconds)
        except AssertionError as e:
            print(f"Failed: {e}.", flush=True)
            return 1


def run(demo, seconds):
    """The demo on a session's display; gives the exit status."""
    import harness
    import journey

    print(f"Display {demo.display}: starting the sample web dialer in Chromium...", flush=True)
    dialer = journey.WebDialer(demo, call_ms=3000)
    print("Starting Clerivo with no coordinates; right-clicking the dialer's logo, then its default "
          "button...", flush=True)
    _, _, setup_done = journey.set_up(demo, dialer)
    expected = harness.finished_file(dialer.logo, dialer.default_button)
    stored = journey.stored_setup(demo)
    if stored != expected:
        print(f"Failed: the setup stored other points or colours than the dialer's logo and default button: "
              f"{stored!r}, where {expected!r} was expected.", flush=True)
        return 1
    print(f"Set up. Watching calls for {seconds:.0f} s...", flush=True)
    time.sleep(seconds)
    panels, latencies, strays = journey.summary(dialer.events(), setup_done)

    values = [latency for _, latency, _ in latencies]
    print()
    print(f"calls with a call-result panel since the setup: {len(panels)}")
    print(f"dispositioned since the setup:                 {len(latencies)}")
    if values:
        print(f"latency, panel to double-click:                median {statistics.median(values):.2f} s, "
              f"max {max(values):.2f} s")
    print(f"clicks while no panel showed:                  {len(strays)}", flush=True)

    # Only the latest panel may still be up: the next call comes once one is dispositioned.
    dispositioned = {call for call, _, _ in latencies}
    left_up = sorted(call for call in panels if call not in dispositioned and call != max(panels))
    if not latencies or left_up or strays:
        print(f"Failed: {len(latencies)} dispositioned since the setup, panels of calls {left_up} left up, "
              f"{len(strays)} clicks where no panel showed.", flush=True)
        return 1

    # Right after a disposition the next call has seconds to go: bring Clerivo's window up
    # beside the dialer for the picture.
    dialer.wait_for(lambda e: e["event"] == "disposition" and e["call"] > max(panels), 30, "the next disposition")
    demo.x("wmctrl", "-i", "-a", demo.window_id())
    time.sleep(1.0)
    shot = os.path.abspath("clerivo-demo.png")
    demo.screenshot(shot)
    print(f"screenshot:                                    {shot}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The same job done the common way, for the benchmark to compare with: a Python loop that
grabs the whole screen with Pillow for every check, compares the two pixels and clicks
through xdotool. Runs for the given seconds on the display DISPLAY names, then prints its
own CPU time and the number of checks.

Usage: pillow_watch.py SECONDS MARKER_X MARKER_Y R,G,B BUTTON_X BUTTON_Y R,G,B"""

import resource
import subprocess
import sys
import time

from PIL import ImageGrab


def colour(text):
    return tuple(int(v) for v in text.split(","))


def main():
    seconds = float(sys.argv[1])
    marker, marker_colour = (int(sys.argv[2]), int(sys.argv[3])), colour(sys.argv[4])
    button, button_colour = (int(sys.argv[5]), int(sys.argv[6])), colour(sys.argv[7])
    checks = clicks = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        checks += 1
        if ImageGrab.grab().getpixel(marker)[:3] != marker_colour:
            continue
        if ImageGrab.grab().getpixel(button)[:3] != button_colour:
            time.sleep(0.3)
            continue
        subprocess.run(["xdotool", "mousemove", str(button[0]), str(button[1]), "click", "--repeat", "2", "1"],
                       check=True)
        clicks += 1
        time.sleep(0.8)
    usage = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = usage.ru_utime + usage.ru_stime + children.ru_utime + children.ru_stime
    print(f"{checks} {cpu:.3f} {clicks}")


if __name__ == "__main__":
    main()

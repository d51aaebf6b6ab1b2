"""What the tests under Wine share: a Wine prefix of its own set to Windows 10 (a copy of one
made once for this Wine and kept in the user's cache) on the test's own virtual X display,
with Wine's virtual desktop the size of that display (only there does a low-level mouse hook
see clicks made with xdotool, and desktop coordinates are the display's),
the dialog fonts mapped to DejaVu Sans (Qt falls back to a serif face otherwise), SDL's disk
audio driver (Wine has no sound device here), and a user whose name is not ASCII (C:\\users\\Zoë,
LOCALAPPDATA in it). Programs' windows are drawn inside the virtual desktop, out of sight of
the X tools: desktop_probe.exe looks at them from the Windows side."""

import fcntl
import hashlib
import inspect
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))

from harness import (PATIENCE, EndToEndTest, Output, built_nesting_limit, descendants, finished_file,  # noqa: E402,F401
                     process_state, stamps, until_the_restart)

WIN32_BUILD = os.environ.get("CLERIVO_WIN32_BUILD_DIR", "")
TESTS = os.path.join(WIN32_BUILD, "tests")
PROGRAM = os.path.join(WIN32_BUILD, "Clerivo.exe")
PROBE = os.path.join(TESTS, "desktop_probe.exe")
# The Windows test build's nesting limit (build-win-test/, the test build's lower one); under
# Wine a watch tests the marker more slowly than on X11 itself.
UNTIL_THE_RESTART = 1.6 * until_the_restart(built_nesting_limit(WIN32_BUILD))
USER_NAME = "Zo\u00eb"
WINDOWS_DATA_DIR = f"C:\\users\\{USER_NAME}\\AppData\\Local\\Clerivo"
TITLE = "Clerivo - https://www.clerivo.example"

SETTINGS = r"""REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="{desktop}"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"{desktop}"="{size}"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"MS Shell Dlg"="DejaVu Sans"
"MS Shell Dlg 2"="DejaVu Sans"
"""


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def command_name(pid):
    """The file name a process was started as, for Windows programs under Wine too (their
    executable is Wine's loader; their first argument is the Windows program)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            first = f.read().split(b"\0")[0].decode(errors="replace")
    except OSError:
        return ""
    return first.replace("\\", "/").rsplit("/", 1)[-1]


def prefix_template(env):
    """A Wine prefix set to Windows 10 for USER_NAME, made once for this Wine and these steps in
    ~/.cache/clerivo (or $XDG_CACHE_HOME/clerivo): making one takes Wine some 25 s, copying
    it well under one. Tests side by side wait for the one that makes it."""
    steps = inspect.getsource(prefix_template).encode()
    version = subprocess.run(["wine", "--version"], capture_output=True, check=True).stdout
    key = hashlib.sha256(version + steps).hexdigest()[:12]
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "clerivo")
    os.makedirs(cache, exist_ok=True)
    template = os.path.join(cache, f"wine-prefix-{key}")
    with open(template + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isdir(template):
            work = template + ".work"
            shutil.rmtree(work, ignore_errors=True)
            made = dict(env, WINEPREFIX=work)
            subprocess.run(["wineboot", "-i"], env=made, capture_output=True, timeout=120, check=True)
            subprocess.run(["wine", "winecfg", "-v", "win10"], env=made, capture_output=True, timeout=60,
                           check=True)
            subprocess.run(["wineserver", "-w"], env=made, capture_output=True, timeout=60)
            os.rename(work, template)
    return template


class Window:
    """One top-level window as desktop_probe.exe reports it."""

    def __init__(self, line):
        words = line.split(" ", 13)
        self.minimised = words[1] == "minimised"
        self.frame = tuple(int(w) for w in words[3:7])
        self.client = tuple(int(w) for w in words[8:12])  # x, y on the screen; width, height
        self.title = words[13] if len(words) > 13 else ""


class WineTest(EndToEndTest):
    # The virtual desktop fills the X screen; with log_pixels the desktop is scaled (144 for
    # 150 %), as Windows' display settings do.
    log_pixels = None
    # The name of the desktop every program runs on (a kiosk shell or a desktop switcher on
    # Windows makes desktops of other names than "Default").
    desktop_name = "Default"

    def setUp(self):
        super().setUp()
        prefix = os.path.join(self.work, "wineprefix")
        # Wine names the profile after USER and sets LOCALAPPDATA itself, as Windows does.
        self.data_root = os.path.join(prefix, "drive_c", "users", USER_NAME, "AppData", "Local")
        self.data_dir = os.path.join(self.data_root, "Clerivo")
        del self.env["LOCALAPPDATA"]
        self.env.update(WINEPREFIX=prefix, WINEDEBUG="-all", USER=USER_NAME,
                        # No menu entries or icons in the real home directory.
                        WINEDLLOVERRIDES="winemenubuilder.exe=d",
                        # Wine reads names and the environment in the locale's character set.
                        LC_ALL="C.UTF-8",
                        SDL_DISKAUDIOFILE=windows_path(self.audio_file))
        subprocess.run(["cp", "-a", prefix_template(self.env), prefix], check=True)
        settings = os.path.join(self.work, "settings.reg")
        with open(settings, "w") as f:
            f.write(SETTINGS.replace("{size}", self.screen_size).replace("{desktop}", self.desktop_name))
            if self.log_pixels:
                f.write(f'\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:{self.log_pixels:08x}\n')
        self.run_wine("wine", "regedit", "/S", windows_path(settings))
        # The desktop up front: a program that makes no window (a hook's alone) would not
        # bring it up, and clicks would reach no Windows program.
        self._start(["wine", "explorer", f"/desktop={self.desktop_name},{self.screen_size}"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        desktop = r'\("explorer\.exe" "explorer\.exe"\)\s+' + self.screen_size + r'\+0\+0'
        self.wait_until(lambda: re.search(desktop, self.x("xwininfo", "-root", "-tree")), "Wine's desktop")

    def tearDown(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=30)
        super().tearDown()

    def file_lines(self, name):
        """The lines of a file in the data directory; none when it is missing."""
        try:
            with open(os.path.join(self.data_dir, name), "rb") as f:
                return f.read().decode().splitlines()
        except FileNotFoundError:
            return []

    def run_wine(self, *args, timeout=60, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout, check=check)

    def wine(self, program, *args, **kwargs):
        """Starts a Windows program in the virtual desktop, its standard output piped."""
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        kwargs.setdefault("cwd", os.path.dirname(program) or None)
        return self._start(["wine", program, *args], **kwargs)

    # --- the desktop, seen from the Windows side --------------------------------------------

    def windows(self):
        out = self.run_wine("wine", PROBE, "windows").stdout.decode()
        return [Window(line) for line in out.splitlines() if line.startswith("window ")]

    def window_titled(self, title, timeout=20, minimised=None):
        """The window of this title, once it exists (and is or is not minimised, if asked). A
        window is listed from its creation on, and on a busy machine its title can come
        before its size: one that is not minimised counts once it has a client area."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for window in self.windows():
                if window.title == title and (minimised is None or window.minimised == minimised) \
                        and (window.minimised or window.client[2:] != (0, 0)):
                    return window
            time.sleep(0.2)
        raise AssertionError(f"no window titled {title!r} (minimised: {minimised}) in {timeout} s; "
                             f"windows: {[(w.title, w.minimised) for w in self.windows()]}")

    def windows_version(self):
        return self.run_wine("wine", PROBE, "version").stdout.decode().strip()

    def instances_of(self, name):
        """Linux ids of the running Windows programs started as this file name."""
        return [pid for pid in descendants(os.getpid()) if command_name(pid).lower() == name.lower()]

    def program_instances(self):
        return self.instances_of("Clerivo.exe")

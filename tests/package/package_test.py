"""The Debian package that scripts/package.sh makes, checked as a user's machine would see it:
lintian, the desktop-entry and AppStream validators, what it installs, and the program
unpacked from it, started on a virtual display of its own (window, icon, data directory,
instance sweep, and a restart into the new file after an upgrade while it watches). Also
the version resource that the Windows build links in."""

import gzip
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))

from harness import (REAL_NESTING_LIMIT, NEVER_MATCHING, EndToEndTest, Output, descendants, executable_name,  # noqa: E402
                     until_the_restart)

BUILD_DIR = os.environ.get("CLERIVO_BUILD_DIR", "")
VERSION = os.environ.get("CLERIVO_VERSION", "")
PACKAGE = os.environ.get("CLERIVO_PACKAGE", "")
DESKTOP_ID = "example.clerivo.Clerivo"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
INSTALLED = "usr/bin/clerivo"
DESKTOP_ENTRY = f"usr/share/applications/{DESKTOP_ID}.desktop"


def unpack(root):
    subprocess.run(["dpkg-deb", "-x", PACKAGE, root], check=True)


def desktop_entry(root):
    """The keys of the desktop entry unpacked under root."""
    with open(os.path.join(root, DESKTOP_ENTRY)) as f:
        return dict(line.strip().split("=", 1) for line in f if "=" in line)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class PackageContentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="package-")
        unpack(cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", PACKAGE, name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_file_name_and_control_fields_carry_the_version(self):
        self.assertEqual(os.path.basename(PACKAGE), f"clerivo_{VERSION}_amd64.deb")
        self.assertEqual([self.field(f) for f in ("Package", "Version", "Architecture")],
                         ["clerivo", VERSION, "amd64"])

    def test_dependencies_are_the_libraries_it_uses(self):
        # Those the executable names, Debian's own Qt among them, so that Debian's updates to
        # Qt reach it, and SDL2 with SDL2_mixer, loaded at the first prompt.
        depends = sorted(entry.split(" ")[0] for entry in self.field("Depends").split(", "))
        self.assertEqual(depends, ["libc6", "libgcc-s1", "libpixman-1-0", "libqt6core6", "libqt6gui6",
                                   "libqt6widgets6", "libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libstdc++6", "libx11-6",
                                   "libxcb1", "libxi6", "libxrandr2", "libxtst6"])

    def test_lintian_finds_no_error_and_no_warning(self):
        run = subprocess.run(["lintian", "--pedantic", "--info", PACKAGE], capture_output=True, text=True)
        tags = [line for line in run.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual([tag for tag in tags if tag[0] in "EW"], [], run.stdout)
        # The one remark: string fragments that the optimiser laid over each other read as
        # a misspelling; the message itself says "needed".
        self.assertLessEqual(set(tags), {"I: clerivo: spelling-error-in-binary neeeded needed [usr/bin/clerivo]"})

    def test_the_files_installed(self):
        files = sorted(os.path.relpath(os.path.join(top, name), self.root)
                       for top, _, names in os.walk(self.root) for name in names)
        self.assertEqual(files, sorted([
            INSTALLED,
            DESKTOP_ENTRY,
            f"usr/share/clerivo/autostart/{DESKTOP_ID}.desktop",
            "usr/share/doc/clerivo/THIRD-PARTY-NOTICES.gz",
            "usr/share/doc/clerivo/changelog.gz",
            "usr/share/doc/clerivo/copyright",
            *[f"usr/share/icons/hicolor/{s}x{s}/apps/clerivo.png" for s in ICON_SIZES],
            "usr/share/icons/hicolor/scalable/apps/clerivo.svg",
            "usr/share/man/man1/clerivo.1.gz",
            f"usr/share/metainfo/{DESKTOP_ID}.metainfo.xml",
        ]))
        for size in ICON_SIZES:
            self.assertEqual(png_size(os.path.join(self.root, f"usr/share/icons/hicolor/{size}x{size}/apps/clerivo.png")),
                             (size, size))
        source = os.path.join(os.path.dirname(__file__), "..", "..")
        with open(os.path.join(source, "tools/artwork/mascot.svg"), "rb") as mascot, \
                open(os.path.join(self.root, "usr/share/icons/hicolor/scalable/apps/clerivo.svg"), "rb") as icon:
            self.assertEqual(icon.read(), mascot.read())

    def test_desktop_entries_are_valid_and_start_the_installed_program_with_its_icon(self):
        # The menu's, and the start at sign-in's (not enabled: the package has no /etc).
        for entry in (DESKTOP_ENTRY, f"usr/share/clerivo/autostart/{DESKTOP_ID}.desktop"):
            with self.subTest(entry):
                run = subprocess.run(["desktop-file-validate", os.path.join(self.root, entry)], capture_output=True,
                                     text=True)
                self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""))
                with open(os.path.join(self.root, entry)) as f:
                    keys = dict(line.strip().split("=", 1) for line in f if "=" in line)
                # Started from the menu or at sign-in, the diagnostic lines would fill the
                # session's log.
                self.assertEqual((keys["Type"], shlex.split(keys["Exec"]), keys["Icon"], keys["Name"]),
                                 ("Application", ["sh", "-c", "exec clerivo >/dev/null"], "clerivo", "Clerivo"))
        self.assertTrue(os.access(os.path.join(self.root, INSTALLED), os.X_OK))

    def test_appstream_metainfo_is_valid_and_names_this_release(self):
        run = subprocess.run(["appstreamcli", "validate-tree", "--no-net", self.root], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("Validation was successful", run.stdout)
        self.assertNotRegex(run.stdout, r"(?m)^\s*[EW]: ")
        with open(os.path.join(self.root, f"usr/share/metainfo/{DESKTOP_ID}.metainfo.xml")) as f:
            self.assertRegex(f.read(), rf'<release version="{re.escape(VERSION)}" date="\d{{4}}-\d\d-\d\d"/>')

    def test_licence_and_notices_are_in_the_documentation(self):
        doc = os.path.join(self.root, "usr/share/doc/clerivo")
        with open(os.path.join(doc, "copyright")) as f:
            copyright_file = f.read()
        self.assertIn("License: Expat", copyright_file)
        self.assertIn(" Permission is hereby granted, free of charge, to any person obtaining a copy", copyright_file)
        with gzip.open(os.path.join(doc, "THIRD-PARTY-NOTICES.gz"), "rt") as f:
            notices = f.read()
        for library, licence in (("Qt 6", "LGPL-3.0-only"), ("SDL2", "zlib"), ("SDL2_mixer", "zlib"),
                                 ("pixman", "MIT"), ("FreeType", "FreeType Project Licence"),
                                 ("HarfBuzz", "MIT"), ("libpng", "PNG Reference Library License version 2"),
                                 ("zlib", "zlib"), ("PCRE2", "BSD-3-Clause")):
            self.assertRegex(notices, rf"(?m)^ +{re.escape(library)}\b.* {re.escape(licence)}")
        with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
            self.assertTrue(f.readline().startswith(f"clerivo ({VERSION}) "))


class WindowsVersionResourceTest(unittest.TestCase):
    """The version resource that CMake configures for the Windows build, compiled and linked
    beside the program's own resources (its manifest) as mingw-w64 does it."""

    def test_the_executable_carries_the_version_and_its_manifest(self):
        source = os.path.join(os.path.dirname(__file__), "..", "..")
        with tempfile.TemporaryDirectory() as work:
            objects = []
            for name, rc in (("program", os.path.join(source, "app", "clerivo.rc")),
                             ("version", os.path.join(BUILD_DIR, "clerivo_version.rc"))):
                objects.append(os.path.join(work, name + ".o"))
                subprocess.run(["x86_64-w64-mingw32-windres", "-I", os.path.dirname(rc), "-O", "coff", "-i", rc,
                                "-o", objects[-1]], check=True)
            main = os.path.join(work, "main.cpp")
            with open(main, "w") as f:
                f.write("int main() { return 0; }\n")
            exe = os.path.join(work, "probe.exe")
            subprocess.run(["x86_64-w64-mingw32-g++-posix", "-static", main, *objects, "-o", exe], check=True)
            resources = subprocess.run(["x86_64-w64-mingw32-windres", "-i", exe, "-O", "rc"], capture_output=True,
                                       text=True, check=True).stdout
        numbers = VERSION.replace(".", ", ") + ", 0"
        self.assertEqual(re.findall(r"(?m)^ (FILEVERSION|PRODUCTVERSION) (.*)$", resources),
                         [("FILEVERSION", numbers), ("PRODUCTVERSION", numbers)])
        self.assertEqual(re.findall(r'VALUE "(FileVersion|ProductVersion)", "(.*)"', resources),
                         [("FileVersion", VERSION), ("ProductVersion", VERSION)])
        self.assertEqual(resources.count("RT_MANIFEST"), 1)


class InstalledProgramTest(EndToEndTest):
    """The program unpacked from the package into a root of its own, with its own display
    and data directory."""

    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.work, "root")
        unpack(self.root)
        self.program = os.path.join(self.root, INSTALLED)

    def start_installed(self):
        process = self._start([self.program], cwd=self.work, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return process, Output(process.stdout)

    def instances(self):
        return [pid for pid in descendants(os.getpid()) if executable_name(pid) == "clerivo"]

    def test_window_icon_data_directory_and_sweep_across_names(self):
        self.write_finished_file(NEVER_MATCHING)
        first, first_output = self.start_installed()
        window = self.window_id()
        # The icon's images up to 128 pixels (Qt leaves the 256-pixel one out).
        icons = re.findall(r"Icon \((\d+) x (\d+)\)", self.x("xprop", "-id", window, "_NET_WM_ICON"))
        self.assertEqual([int(w) for w, h in icons if w == h], [16, 24, 32, 48, 64, 72, 96, 128])
        self.assertEqual(len(icons), 8)
        first_output.wait_for(lambda line: line == "checking color", 10, "watching")
        self.assertRegex(first_output.texts()[0], rf"^Newest process found: PID {first.pid} ")
        self.assertTrue(os.path.isfile(os.path.join(self.data_dir, "ClerivoIcon.ico")))

        # A second instance finds the first by its executable name and ends it.
        second, second_output = self.start_installed()
        self.assertEqual(first.wait(timeout=10), -signal.SIGKILL)
        second_output.wait_for(lambda line: line.startswith(f"Killing old process: PID {first.pid} "), 5,
                               "the kill line")
        self.assertEqual(self.instances(), [second.pid])

        # Names are matched whatever their case: a build from source ("Clerivo") ends it too.
        third, third_output = self.start_program()
        self.assertEqual(second.wait(timeout=10), -signal.SIGKILL)
        third_output.wait_for(lambda line: line.startswith(f"Killing old process: PID {second.pid} "), 5,
                              "the kill line")
        self.assertEqual(self.instances() + self.program_instances(), [third.pid])

    def test_started_as_the_desktop_entry_says_it_runs_without_standard_output(self):
        self.write_finished_file(NEVER_MATCHING)
        menu = self._start(shlex.split(desktop_entry(self.root)["Exec"]), cwd=self.work, stderr=subprocess.DEVNULL,
                           env=dict(self.env, PATH=os.path.dirname(self.program) + os.pathsep + self.env["PATH"]))
        self.wait_for_state(self.window_id(), "Iconic", 10)  # its monitor thread runs
        # The shell has become the program: the one process, with its output nowhere.
        self.assertEqual(self.instances(), [menu.pid])
        self.assertEqual(os.readlink(f"/proc/{menu.pid}/exe"), self.program)
        self.assertEqual(os.readlink(f"/proc/{menu.pid}/fd/1"), os.devnull)
        self.assertIsNone(menu.poll())

    def test_an_upgrade_while_watching_restarts_into_the_new_file(self):
        self.write_finished_file(NEVER_MATCHING)
        first, output = self.start_installed()
        output.wait_for(lambda line: line == "checking color", 10, "watching")

        # As dpkg does: the new file is unpacked beside the old one and renamed over it.
        unpacked = self.program + ".dpkg-new"
        shutil.copy2(self.program, unpacked)
        os.rename(unpacked, self.program)
        new_inode = os.stat(self.program).st_ino
        self.assertEqual(os.readlink(f"/proc/{first.pid}/exe"), self.program + " (deleted)")

        # The watch cycle restarts at the real nesting limit, after about a minute and a little
        # under 3000 marker tests (a test build's lower limit is never packed); the new
        # instance ends this one.
        self.assertEqual(first.wait(timeout=until_the_restart(REAL_NESTING_LIMIT)), -signal.SIGKILL)
        output.wait_for(lambda line: line.startswith(f"Killing old process: PID {first.pid} "), 10, "the restart")
        texts = output.texts()
        second_start = [n for n, line in enumerate(texts) if line.startswith("Newest process found")][1]
        tests = len([line for line in texts[:second_start] if line.startswith("checking color")])
        self.assertGreater(tests, REAL_NESTING_LIMIT - 100)
        self.assertLess(tests, REAL_NESTING_LIMIT)
        restarted = self.instances()
        self.assertEqual(len(restarted), 1)
        self.assertEqual(os.readlink(f"/proc/{restarted[0]}/exe"), self.program)
        self.assertEqual(os.stat(f"/proc/{restarted[0]}/exe").st_ino, new_inode)

        # and it goes on watching.
        _, kill_line = output.wait_for(lambda line: line.startswith("Killing old process"), 1, "the kill line")
        self.wait_until(lambda: "checking color" in output.texts()[output.texts().index(kill_line):],
                        "watching after the restart")


if __name__ == "__main__":
    unittest.main()

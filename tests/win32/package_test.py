"""The Windows packages that scripts/package.sh makes, on Wine's desktop: the zip's files and
the program started from the folder it was unpacked to; the MSI installed with msiexec /qn,
for the user alone and with ALLUSERS=1 for the machine (files, Start-menu shortcut, uninstall
entry, the start at sign-in that AUTOSTART=1 asks for), the installed program's window, a
newer MSI replacing it, and msiexec /x removing it all. The program and the MSI's shortcut
name the same AppUserModelID. Without Wine: the packages signed with a throw-away certificate
when one is given, and unsigned and the same byte for byte when none is."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from wine_desktop import PATIENCE, TITLE, USER_NAME, WineTest, windows_path

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")
VERSION = os.environ.get("CLERIVO_VERSION", "")
APP_USER_MODEL_ID = os.environ.get("CLERIVO_APP_USER_MODEL_ID", "")
DIST = os.environ.get("CLERIVO_DIST_DIR", "")
NAME = f"Clerivo-{VERSION}-windows-x64"
ZIP = os.path.join(DIST, NAME + ".zip")
MSI = os.path.join(DIST, NAME + ".msi")

# Every library linked into Clerivo.exe has a folder of licence texts.
LICENCE_FOLDERS = ["Qt", "SDL2", "SDL2_mixer", "pixman", "freetype", "harfbuzz-ng", "libpng", "zlib", "pcre2",
                   "mingw-w64", "gcc-runtime"]
# What Clerivo.exe may import: Windows' own DLLs, no compiler runtime, no library of its own
# (shcore.dll and the API sets named api-ms-win-* come with Windows 8.1 and later).
SYSTEM_DLLS = {"shcore.dll", "api-ms-win-core-synch-l1-2-0.dll", "api-ms-win-core-winrt-l1-1-0.dll",
               "api-ms-win-core-winrt-string-l1-1-0.dll",
               "advapi32.dll", "comdlg32.dll", "d3d11.dll", "d3d9.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll",
               "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "netapi32.dll", "ole32.dll",
               "oleaut32.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll",
               "uxtheme.dll", "version.dll", "winmm.dll", "ws2_32.dll", "wtsapi32.dll", "authz.dll",
               "mpr.dll", "dinput8.dll", "winspool.drv", "uiautomationcore.dll", "cfgmgr32.dll"}


def unpack(into):
    with zipfile.ZipFile(ZIP) as archive:
        archive.extractall(into)
    return os.path.join(into, NAME)


def tree(root):
    return sorted(os.path.relpath(os.path.join(top, name), root)
                  for top, _, names in os.walk(root) for name in names)


def start_naming_its_taskbar_group(test, program):
    """Starts an installed or unpacked Clerivo.exe and waits for its window; gives the
    AppUserModelIDs its process set. Wine keeps none (SetCurrentProcessExplicitAppUserModelID
    and SHGetPropertyStoreForWindow are stubs in Wine 8, and no other process can read a
    process's ID), so they are read from the call itself in Wine's log of shcore, where the
    call goes; a Wine that implements it logs it on the same channel."""
    log = os.path.join(test.work, "shcore.log")
    with open(log, "wb") as errors:
        started = test._start(["wine", program], cwd=test.work, stdout=subprocess.DEVNULL, stderr=errors,
                              env=dict(test.env, WINEDEBUG="-all,+shcore"))
    # Shown, not minimised: a second after its start the program minimises its window and,
    # with no coordinates yet, shows it again for the setup; a busy machine may look between.
    window = test.window_titled(TITLE, 30, minimised=False)
    with open(log, "rb") as f:
        names = re.findall(rb':shcore:SetCurrentProcessExplicitAppUserModelID L"([^"]*)"', f.read())
    return started, window, [name.decode() for name in names]


def msi_table(msi, table):
    """The rows of one of an MSI's tables, each a tuple of its columns' texts."""
    out = subprocess.run(["msiinfo", "export", msi, table], capture_output=True, text=True, check=True).stdout
    return [tuple(line.split("\t")) for line in out.splitlines()[3:]]


@unittest.skipUnless(os.path.exists(ZIP), "no Windows zip")
class WindowsZipTest(WineTest):
    def test_files_licences_and_the_program_run_from_where_it_was_unpacked(self):
        folder = unpack(os.path.join(self.work, f"{USER_NAME}'s tools"))
        files = tree(folder)
        self.assertEqual([f for f in files if "/" not in f],
                         ["Clerivo.exe", "LICENSE.txt", "SOURCES.txt", "THIRD-PARTY-NOTICES.txt"])
        for licence in ("LGPL-3.0.txt", "GPL-3.0.txt"):
            with open(os.path.join(folder, "licenses", licence), "rb") as shipped, \
                    open(os.path.join(SOURCE, "licenses", licence), "rb") as ours:
                self.assertEqual(shipped.read(), ours.read())
        for library in LICENCE_FOLDERS:
            self.assertTrue([f for f in files if f.startswith(f"licenses/{library}/")], library)
        with open(os.path.join(folder, "SOURCES.txt")) as f:
            sources = f.read()
        self.assertIn(f"Clerivo: https://www.clerivo.example (MIT licence), version {VERSION}, commit ", sources)
        for package in ("qt6-base_6.4.2+dfsg-10.dsc", "libsdl2_2.26.5+dfsg-1.dsc", "libsdl2-mixer_2.6.2+dfsg-2.dsc",
                        "pixman_0.42.2-1.dsc"):
            self.assertIn(package, sources)

        # Self-contained: only Windows' own DLLs.
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", os.path.join(folder, "Clerivo.exe")],
                              capture_output=True, text=True, check=True).stdout
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        self.assertLessEqual(imported, SYSTEM_DLLS)

        # Started from the unpacked folder, with another working directory; its process names
        # the taskbar group that the MSI's shortcut names too, once, before its window.
        _, window, names = start_naming_its_taskbar_group(self, os.path.join(folder, "Clerivo.exe"))
        self.assertEqual(window.client[2:], (1000, 600))
        self.assertEqual(names, [APP_USER_MODEL_ID])


@unittest.skipUnless(os.path.exists(MSI), "no MSI")
class WindowsInstallerTest(WineTest):
    def msiexec(self, *args):
        return self.run_wine("wine", "msiexec", *args, "/qn", timeout=120, check=False).returncode

    def installed_folder(self):
        return os.path.join(self.user_profile(), "AppData", "Local", "Programs", "Clerivo")

    def machine_folder(self):
        return os.path.join(self.env["WINEPREFIX"], "drive_c", "Program Files", "Clerivo")

    def shortcut(self):
        return os.path.join(self.user_profile(), "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                            "Programs", "Clerivo.lnk")

    def all_users_shortcut(self):
        return os.path.join(self.env["WINEPREFIX"], "drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu",
                            "Programs", "Clerivo.lnk")

    def user_profile(self):
        profiles = [p for p in glob.glob(os.path.join(self.env["WINEPREFIX"], "drive_c", "users", "*"))
                    if os.path.basename(p) != "Public"]
        self.assertEqual(len(profiles), 1, profiles)
        return profiles[0]

    def reg_values(self, key):
        """The values of a registry key, by name, or None when there is no such key."""
        query = self.run_wine("wine", "reg", "query", key, check=False)
        if query.returncode != 0:
            return None
        out = query.stdout.decode("cp437")  # the console's code page, Wine's default OEM one
        return dict(re.findall(r"^[ \t]+(\S+)[ \t]+REG_\w+[ \t]*(.*?)\s*$", out, re.M))

    def starts_at_sign_in(self):
        """The Run values named Clerivo: (HKCU's, HKLM's)."""
        return tuple((self.reg_values(root + r"\Software\Microsoft\Windows\CurrentVersion\Run") or {}).get("Clerivo")
                     for root in ("HKCU", "HKLM"))

    def uninstall_entries(self):
        """(display name, version) of each uninstall entry named Clerivo. Windows keeps a
        per-user install's under HKCU; Wine puts it under HKLM."""
        entries = []
        for root in ("HKCU", "HKLM"):
            out = self.run_wine("wine", "reg", "query", root + r"\Software\Microsoft\Windows\CurrentVersion\Uninstall",
                                "/s", check=False).stdout.decode(errors="replace")
            for block in re.split(r"\r?\n(?=HKEY_)", out):
                values = dict(re.findall(r"^[ \t]+(\w+)[ \t]+REG_\w+[ \t]*(.*?)\s*$", block, re.M))
                if values.get("DisplayName") == "Clerivo":
                    entries.append((values["DisplayName"], values.get("DisplayVersion"), values.get("Publisher")))
        return entries

    def newer_msi(self):
        """The same files as a later version, made as scripts/package.sh makes the MSI."""
        work = os.path.join(self.work, "newer")
        folder = unpack(work)
        shutil.copy(os.path.join(SOURCE, "assets", "clerivo.ico"), work)
        major, minor, patch = VERSION.split(".")
        newer = f"{major}.{minor}.{int(patch) + 1}"
        subprocess.run(["python3", os.path.join(SOURCE, "packaging", "windows", "make-msi.py"),
                        os.path.basename(folder), newer, "clerivo.ico", "newer.msi", APP_USER_MODEL_ID], cwd=work,
                       check=True, capture_output=True)
        return os.path.join(work, "newer.msi"), newer

    def assert_installed(self, folder, shortcut, target):
        """The unpacked zip's files in the folder, a shortcut to the installed program, one
        uninstall entry for this version."""
        self.assertEqual(tree(folder), tree(unpack(os.path.join(self.work, "unpacked"))))
        with open(shortcut, "rb") as f:
            self.assertIn(target + b"\0", f.read())
        self.assertEqual(self.uninstall_entries(), [("Clerivo", VERSION, "The Clerivo developers")])

    def assert_installed_program_shows_its_window(self, folder):
        started, window, names = start_naming_its_taskbar_group(self, os.path.join(folder, "Clerivo.exe"))
        self.assertEqual(window.client[2:], (1000, 600))
        self.assertEqual(names, [APP_USER_MODEL_ID])
        for pid in self.program_instances():
            os.kill(pid, 9)
        started.wait(timeout=PATIENCE)

    def test_per_user_install_run_upgrade_and_removal(self):
        # Marked as needing no elevation: word count 10 is compressed (2) + no elevation (8).
        summary = subprocess.run(["msiinfo", "suminfo", MSI], capture_output=True, text=True, check=True).stdout
        self.assertRegex(summary, r"(?m)^Source: 10 \(a\)$")
        self.assertIn("Template: x64;1033", summary)
        # The Start menu's shortcut to Clerivo.exe carries the program's AppUserModelID, for
        # Windows Installer 5.0 to set on it. Wine's msiexec does not read this table, so the
        # installed shortcut under Wine has no such property: the table is what is checked.
        self.assertEqual(msi_table(MSI, "MsiShortcutProperty"),
                         [("ClerivoShortcutAppUserModelID", "ClerivoShortcut", "System.AppUserModel.ID",
                           APP_USER_MODEL_ID)])
        self.assertEqual([(row[0], row[4]) for row in msi_table(MSI, "Shortcut")],
                         [("ClerivoShortcut", "[INSTALLFOLDER]Clerivo.exe")])
        self.assertRegex(summary, r"(?m)^Version: 500 ")  # the installer it needs: Windows Installer 5.0

        self.assertEqual(self.msiexec("/i", windows_path(MSI)), 0)
        folder = self.installed_folder()
        self.assert_installed(folder, self.shortcut(), b"\\AppData\\Local\\Programs\\Clerivo\\Clerivo.exe")
        # Nothing for the machine, and no start at sign-in unless asked for.
        self.assertFalse(os.path.exists(self.machine_folder()))
        self.assertFalse(os.path.exists(self.all_users_shortcut()))
        self.assertEqual(self.starts_at_sign_in(), (None, None))

        # The installed program starts and shows its window.
        self.assert_installed_program_shows_its_window(folder)

        # A newer MSI replaces it: one entry, the newer version.
        newer, newer_version = self.newer_msi()
        self.assertEqual(self.msiexec("/i", windows_path(newer)), 0)
        self.assertEqual(self.uninstall_entries(), [("Clerivo", newer_version, "The Clerivo developers")])
        self.assertTrue(os.path.isfile(os.path.join(folder, "Clerivo.exe")))

        # Removal leaves no file, folder, shortcut, entry or key behind.
        self.assertEqual(self.msiexec("/x", windows_path(newer)), 0)
        self.assertFalse(os.path.exists(folder))
        self.assertFalse(os.path.exists(os.path.dirname(folder)))  # Programs, made by the install
        self.assertFalse(os.path.exists(self.shortcut()))
        self.assertEqual(self.uninstall_entries(), [])
        self.assertNotEqual(self.run_wine("wine", "reg", "query", r"HKCU\Software\Clerivo", check=False).returncode, 0)

    def test_per_user_start_at_sign_in_until_removal(self):
        self.assertEqual(self.msiexec("/i", windows_path(MSI), "AUTOSTART=1"), 0)
        program = f"C:\\users\\{USER_NAME}\\AppData\\Local\\Programs\\Clerivo\\Clerivo.exe"
        self.assertEqual(self.starts_at_sign_in(), (f'"{program}"', None))
        self.assertEqual(self.msiexec("/x", windows_path(MSI)), 0)
        self.assertEqual(self.starts_at_sign_in(), (None, None))
        self.assertFalse(os.path.exists(self.installed_folder()))

    def test_machine_wide_install_with_start_at_sign_in_run_upgrade_and_removal(self):
        # Also where policy elevates the install, which takes only the secure properties.
        table = subprocess.run(["msiinfo", "export", MSI, "Property"], capture_output=True, text=True, check=True).stdout
        self.assertIn("AUTOSTART", re.search(r"(?m)^SecureCustomProperties\t(.*)$", table).group(1).split(";"))

        self.assertEqual(self.msiexec("/i", windows_path(MSI), "ALLUSERS=1", "AUTOSTART=1"), 0)
        folder = self.machine_folder()
        self.assert_installed(folder, self.all_users_shortcut(), b"C:\\Program Files\\Clerivo\\Clerivo.exe")
        program = r'"C:\Program Files\Clerivo\Clerivo.exe"'
        self.assertEqual(self.starts_at_sign_in(), (None, program))
        # Keyed in the machine's registry; nothing in the user's profile.
        self.assertIsNotNone(self.reg_values(r"HKLM\Software\Clerivo\Installer"))
        self.assertIsNone(self.reg_values(r"HKCU\Software\Clerivo"))
        self.assertFalse(os.path.exists(self.installed_folder()))
        self.assertFalse(os.path.exists(self.shortcut()))

        # The program starts from Program Files and shows its window.
        self.assert_installed_program_shows_its_window(folder)

        # A newer MSI for the machine replaces it.
        newer, newer_version = self.newer_msi()
        self.assertEqual(self.msiexec("/i", windows_path(newer), "ALLUSERS=1", "AUTOSTART=1"), 0)
        self.assertEqual(self.uninstall_entries(), [("Clerivo", newer_version, "The Clerivo developers")])
        self.assertTrue(os.path.isfile(os.path.join(folder, "Clerivo.exe")))
        self.assertEqual(self.starts_at_sign_in(), (None, program))

        # Removal leaves nothing behind. Windows removes a product in the scope it was
        # installed in; Wine needs to be told.
        self.assertEqual(self.msiexec("/x", windows_path(newer), "ALLUSERS=1"), 0)
        self.assertFalse(os.path.exists(folder))
        self.assertFalse(os.path.exists(self.all_users_shortcut()))
        self.assertEqual(self.uninstall_entries(), [])
        self.assertEqual(self.starts_at_sign_in(), (None, None))
        self.assertIsNone(self.reg_values(r"HKLM\Software\Clerivo"))


SIGNER = "Clerivo test signer"
# Spaces, quotes and a dollar sign, as a password may have them.
PASSWORD = 'pa$$ "w0rd" 42'


def make_certificate(folder):
    """A throw-away certification authority and a code-signing certificate issued by it, the
    certificate and its key in a PKCS#12 file locked with PASSWORD, as IT exports its own;
    gives the authority's certificate and the PKCS#12 file."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
            "-subj", "/CN=Clerivo test authority", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key", "-out", "signer.csr",
            "-subj", f"/CN={SIGNER}")
    with open(os.path.join(folder, "signer.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", "signer.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "signer.crt", "-days", "1", "-extfile", "signer.ext")
    openssl("pkcs12", "-export", "-out", "signer.pfx", "-inkey", "signer.key", "-in", "signer.crt",
            "-passout", f"pass:{PASSWORD}")
    return os.path.join(folder, "ca.crt"), os.path.join(folder, "signer.pfx")


# The Windows build that scripts/package.sh makes the packages from (the tests under Wine run
# the test build's, whose nesting limit is lower).
PACKAGED_PROGRAM = os.path.join(SOURCE, "build-win", "Clerivo.exe")


@unittest.skipUnless(os.path.exists(PACKAGED_PROGRAM) and shutil.which("osslsigncode"),
                     "no Windows build or no osslsigncode")
class WindowsSigningTest(unittest.TestCase):
    """packaging/windows/build-packages.sh as scripts/package.sh runs it, from the Windows
    build, into folders of the test's own."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="signing-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.prefix = subprocess.run(["bash", os.path.join(SOURCE, "scripts", "build-mingw-deps.sh"), "--print-prefix"],
                                     capture_output=True, text=True, check=True).stdout.strip()

    def build(self, dist, **signing):
        """The packages into dist, with these CLERIVO_SIGN_* variables and no others."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("CLERIVO_SIGN_")}
        env.update(signing)
        return subprocess.run(["bash", os.path.join(SOURCE, "packaging", "windows", "build-packages.sh"),
                               PACKAGED_PROGRAM, VERSION, self.prefix, dist, APP_USER_MODEL_ID],
                              env=env, capture_output=True, text=True)

    def packages(self, dist):
        """Clerivo.exe unpacked from the zip, the one extracted from the MSI, and the MSI."""
        folder = os.path.join(self.work, "unpacked-" + os.path.basename(dist))
        msi = os.path.join(dist, NAME + ".msi")
        with zipfile.ZipFile(os.path.join(dist, NAME + ".zip")) as archive:
            archive.extract(f"{NAME}/Clerivo.exe", folder)
        subprocess.run(["msiextract", "-C", os.path.join(folder, "msi"), msi], check=True, capture_output=True)
        installed = glob.glob(os.path.join(folder, "msi", "**", "Clerivo.exe"), recursive=True)
        self.assertEqual(len(installed), 1, installed)
        return os.path.join(folder, NAME, "Clerivo.exe"), installed[0], msi

    def verify(self, path, authority):
        result = subprocess.run(["osslsigncode", "verify", "-CAfile", authority, "-in", path], capture_output=True,
                                text=True)
        return result.returncode, result.stdout + result.stderr

    def zip_entries(self, dist):
        with zipfile.ZipFile(os.path.join(dist, NAME + ".zip")) as archive:
            return {info.filename: (info.date_time, archive.read(info)) for info in archive.infolist()}

    def test_signed_with_a_certificate_and_unsigned_without_one(self):
        authority, pfx = make_certificate(self.work)
        plain, again, signed = (os.path.join(self.work, name) for name in ("plain", "again", "signed"))

        # No certificate: nothing is signed, and the same build gives the same zip byte for byte.
        for dist in (plain, again):
            self.assertEqual(self.build(dist).returncode, 0)
        with open(os.path.join(plain, NAME + ".zip"), "rb") as one, open(os.path.join(again, NAME + ".zip"), "rb") as two:
            self.assertEqual(one.read(), two.read())
        for path in self.packages(plain):
            code, out = self.verify(path, authority)
            self.assertNotEqual(code, 0, out)
            self.assertRegex(out, r"(?i)no signature")

        # A certificate: Clerivo.exe in the zip, the one in the MSI (the same file, signed
        # before either was made) and the MSI itself verify against the authority.
        built = self.build(signed, CLERIVO_SIGN_PFX=pfx, CLERIVO_SIGN_PASSWORD=PASSWORD)
        self.assertEqual(built.returncode, 0, built.stderr)
        self.assertEqual(re.findall(r"(?m)^build-packages: signed (.*)$", built.stdout), ["Clerivo.exe", NAME + ".msi"])
        self.assertNotIn(PASSWORD, built.stdout + built.stderr)
        for path in self.packages(signed):
            code, out = self.verify(path, authority)
            self.assertEqual(code, 0, out)
            self.assertIn("Signature verification: ok", out)
            self.assertIn(f"/CN={SIGNER}", out)
        # Every other file of the zip is the unsigned one's, with the same times.
        unsigned_entries, signed_entries = self.zip_entries(plain), self.zip_entries(signed)
        exe = f"{NAME}/Clerivo.exe"
        self.assertNotEqual(signed_entries.pop(exe), unsigned_entries.pop(exe))
        self.assertEqual(signed_entries, unsigned_entries)

    def test_a_wrong_password_makes_no_package_and_is_not_shown(self):
        _, pfx = make_certificate(self.work)
        dist = os.path.join(self.work, "dist")
        built = self.build(dist, CLERIVO_SIGN_PFX=pfx, CLERIVO_SIGN_PASSWORD="not " + PASSWORD)
        self.assertNotEqual(built.returncode, 0)
        self.assertIn("build-packages: signing Clerivo.exe failed:", built.stderr)
        self.assertNotIn(PASSWORD, built.stdout + built.stderr)
        self.assertEqual(os.listdir(dist), [])


if __name__ == "__main__":
    unittest.main()

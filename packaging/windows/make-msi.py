#!/usr/bin/env python3
"""Makes Clerivo's MSI from every file of a staged folder:
    make-msi.py STAGED_FOLDER VERSION ICON OUTPUT.msi APP_USER_MODEL_ID
run in the folder that holds STAGED_FOLDER and ICON: wixl reads the files by the paths given
here, relative to where it runs, and the description is left there as clerivo.wxs.

One package for both scopes. Plainly installed (`msiexec /i Clerivo.msi /qn`) it is for the
current user alone, with no administrator rights (agents seldom have them): the files under
%LOCALAPPDATA%\\Programs\\Clerivo, a shortcut in the user's Start menu, the user's uninstall
entry. With ALLUSERS=1, from an administrator, it is for the whole machine, for desktops where
programs may run only from Program Files: the files under %ProgramFiles%\\Clerivo, the
shortcut in the Start menu of all users, the machine's uninstall entry. The package sets no
ALLUSERS of its own: Windows then installs for the user, and its summary says that this needs
no elevation. (The dual-purpose ALLUSERS=2 with MSIINSTALLPERUSER=1 would say the same on
Windows, but Wine turns ALLUSERS=2 into 1 and installs for the machine.) Windows chooses the
uninstall entry and the registry of the scope by ALLUSERS itself; the install folder and the
Start menu are set for the machine by custom actions.

With AUTOSTART=1 Clerivo starts at sign-in: a value under Software\\Microsoft\\Windows\\
CurrentVersion\\Run in the registry of the scope, the user's or the machine's. Without it,
nothing is added, also at an upgrade.

Every component is keyed by a value under Software\\Clerivo\\Installer in the registry of the
scope (HKCU for a user, as files in a user's profile must be; HKLM for the machine), and
removes its folder when it is the last one out. The upgrade code never changes, so that a
newer MSI removes an older one of the same scope first (MajorUpgrade); the component codes
follow from the files' paths, so they stay the same from one version to the next.

The Start-menu shortcut carries Clerivo's AppUserModelID (System.AppUserModel.ID, the one the
program gives its process; CLERIVO_APP_USER_MODEL_ID in CMakeLists.txt), so that the taskbar
shows the running program and the pinned shortcut as one. Windows Installer 5.0 sets it from
the MsiShortcutProperty table.

wixl cannot say three of these things: it writes the registry root of the scope (HKMU) as 4
where Windows Installer reads -1, it has no component conditions and no ShortcutProperty (no
MsiShortcutProperty table). All three are set in the finished MSI with msibuild."""

import hashlib
import os
import subprocess
import sys
import uuid
from xml.sax.saxutils import quoteattr

UPGRADE_CODE = "{6A0C5E3D-2B7F-4C1A-9E58-7D3B1F0A4C62}"
COMPONENT_NAMESPACE = uuid.UUID("0b7d3c4e-91a2-4f6e-8d15-3c9e2a7b5f40")
MANUFACTURER = "The Clerivo developers"
HOMEPAGE = "https://www.clerivo.example"
REGISTRY_KEY = r"Software\Clerivo\Installer"
RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"
SHORTCUT = "ClerivoShortcut"  # the Start menu's
WIXL_HKMU = 4  # how wixl writes Root="HKMU"
PER_MACHINE = "ALLUSERS=1"  # given for a machine-wide install; Windows keeps it for the product's removal
# Components installed only when their condition holds. A component whose condition does not
# hold at the removal is left in place, so the start at sign-in's holds then too.
CONDITIONS = {"AutoStart": 'AUTOSTART=1 OR REMOVE~="ALL"', "Programs": "ALLUSERS<>1"}


def ident(kind, relative):
    """A WiX identifier for a path of the staged folder."""
    return f"{kind}_{hashlib.sha1(relative.encode()).hexdigest()[:20]}"


def guid(relative):
    return "{" + str(uuid.uuid5(COMPONENT_NAMESPACE, relative)).upper() + "}"


def key_path(component):
    return (f'<RegistryValue Root="HKMU" Key="{REGISTRY_KEY}" Name="{component}" Type="integer" Value="1" '
            f'KeyPath="yes"/>')


def folder(staged, relative, directory_id, components, indent):
    """The Directory children and one component for the files of one folder."""
    here = os.path.join(staged, relative)
    names = sorted(os.listdir(here))
    files = [n for n in names if os.path.isfile(os.path.join(here, n))]
    folders = [n for n in names if os.path.isdir(os.path.join(here, n))]
    pad = " " * indent
    component = ident("C", relative or ".")
    components.append(component)
    lines = [f'{pad}<Component Id="{component}" Guid="{guid(relative or ".")}" Win64="yes">',
             f"{pad}  {key_path(component)}"]
    for name in files:
        path = os.path.join(relative, name) if relative else name
        file_id = "ClerivoExe" if path == "Clerivo.exe" else ident("F", path)
        lines.append(f'{pad}  <File Id="{file_id}" Name={quoteattr(name)} '
                     f'Source={quoteattr(os.path.join(staged, path))}/>')
    lines.append(f'{pad}  <RemoveFolder Id="{ident("R", relative or ".")}" On="uninstall"/>')
    lines.append(f"{pad}</Component>")
    for name in folders:
        path = os.path.join(relative, name) if relative else name
        sub_id = ident("D", path)
        lines.append(f'{pad}<Directory Id="{sub_id}" Name={quoteattr(name)}>')
        lines += folder(staged, path, sub_id, components, indent + 2)
        lines.append(f"{pad}</Directory>")
    return lines


def description(staged, version, icon):
    """The WiX description of the MSI."""
    components = []
    tree = "\n".join(folder(staged, "", "INSTALLFOLDER", components, 12))
    refs = "\n".join(f'      <ComponentRef Id="{c}"/>'
                     for c in components + ["Programs", "StartMenuShortcut", "AutoStart"])
    # Before the folders are resolved, in both sequences (a plain msiexec /i runs the user
    # interface's first): right after CostInitialize, which is 800 in every MSI.
    machine_wide = "\n      ".join(f'<Custom Action="{action}" Sequence="{801 + n}">{PER_MACHINE}</Custom>'
                                  for n, action in enumerate(("MachineWideFolder", "AllUsersStartMenu")))
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Clerivo" Language="1033" Version="{version}" Manufacturer="{MANUFACTURER}"
           UpgradeCode="{UPGRADE_CODE}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perUser"
             Description="Clerivo {version}" Manufacturer="{MANUFACTURER}"
             Comments="Watches the dialer and double-clicks its default disposition button."/>
    <!-- Windows writes the icon to disk under this name: the extension tells what it is. -->
    <Icon Id="Clerivo.ico" SourceFile={quoteattr(icon)}/>
    <Property Id="ARPPRODUCTICON" Value="Clerivo.ico"/>
    <Property Id="ARPURLINFOABOUT" Value="{HOMEPAGE}"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPNOREPAIR" Value="1"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of Clerivo is already installed."/>
    <Media Id="1" Cabinet="clerivo.cab" EmbedCab="yes"/>
    <!-- Impersonate: wixl would mark even these property settings as run without it. -->
    <CustomAction Id="MachineWideFolder" Property="INSTALLFOLDER" Value="[ProgramFiles64Folder]Clerivo\\"
                  Impersonate="yes"/>
    <!-- Where Windows puts the Start menu of all users for a machine-wide install; Wine keeps
         the user's. -->
    <CustomAction Id="AllUsersStartMenu" Property="ProgramMenuFolder"
                  Value="[CommonAppDataFolder]Microsoft\\Windows\\Start Menu\\Programs\\" Impersonate="yes"/>
    <InstallUISequence>
      {machine_wide}
    </InstallUISequence>
    <InstallExecuteSequence>
      {machine_wide}
    </InstallExecuteSequence>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="LocalAppDataFolder">
        <Directory Id="LocalPrograms" Name="Programs">
          <Component Id="Programs" Guid="{guid("Programs")}" Win64="yes">
            {key_path("Programs")}
            <RemoveFolder Id="RemoveLocalPrograms" On="uninstall"/>
          </Component>
          <Directory Id="INSTALLFOLDER" Name="Clerivo">
{tree}
            <Component Id="AutoStart" Guid="{guid("AutoStart")}" Win64="yes">
              <RegistryValue Root="HKMU" Key="{RUN_KEY}" Name="Clerivo" Type="string"
                             Value="&quot;[INSTALLFOLDER]Clerivo.exe&quot;" KeyPath="yes"/>
            </Component>
          </Directory>
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Component Id="StartMenuShortcut" Guid="{guid("StartMenuShortcut")}" Win64="yes">
          <Shortcut Id="{SHORTCUT}" Name="Clerivo" Target="[INSTALLFOLDER]Clerivo.exe"
                    WorkingDirectory="INSTALLFOLDER"
                    Description="Watches the dialer and double-clicks its default disposition button"/>
          {key_path("StartMenuShortcut")}
        </Component>
      </Directory>
    </Directory>
    <Feature Id="Clerivo" Title="Clerivo" Level="1">
{refs}
    </Feature>
  </Product>
</Wix>
"""


def shortcut_properties(app_user_model_id):
    """The MsiShortcutProperty table (its columns as Windows Installer 5.0 defines them) with
    the shortcut's AppUserModelID."""
    return ["CREATE TABLE `MsiShortcutProperty` (`MsiShortcutProperty` CHAR(72) NOT NULL, "
            "`Shortcut_` CHAR(72) NOT NULL, `PropertyKey` CHAR(0) NOT NULL, `PropVariantValue` CHAR(0) NOT NULL "
            "PRIMARY KEY `MsiShortcutProperty`)",
            "INSERT INTO `MsiShortcutProperty` (`MsiShortcutProperty`, `Shortcut_`, `PropertyKey`, `PropVariantValue`) "
            f"VALUES ('ClerivoShortcutAppUserModelID', '{SHORTCUT}', 'System.AppUserModel.ID', '{app_user_model_id}')"]


def main(staged, version, icon, msi, app_user_model_id):
    with open("clerivo.wxs", "w") as f:
        f.write(description(staged, version, icon))
    subprocess.run(["wixl", "-a", "x64", "-o", msi, "clerivo.wxs"], check=True)
    queries = [f"UPDATE `Registry` SET `Root` = -1 WHERE `Root` = {WIXL_HKMU}"]
    queries += [f"UPDATE `Component` SET `Condition` = '{condition}' WHERE `Component` = '{component}'"
                for component, condition in CONDITIONS.items()]
    # A machine-wide install that policy elevates takes only the secure properties from its
    # command line: AUTOSTART joins the upgrade's, which wixl lists.
    table = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True, text=True, check=True).stdout
    secure = dict(line.split("\t", 1) for line in table.splitlines() if "\t" in line)["SecureCustomProperties"]
    queries.append(f"UPDATE `Property` SET `Value` = '{secure};AUTOSTART' WHERE `Property` = 'SecureCustomProperties'")
    queries += shortcut_properties(app_user_model_id)
    subprocess.run(["msibuild", msi] + [arg for q in queries for arg in ("-q", q)], check=True)


if __name__ == "__main__":
    main(*sys.argv[1:6])

#!/usr/bin/env python3
"""Writes the WiX description of Clerivo's MSI for every file of a staged folder:
    make-wxs.py STAGED_FOLDER VERSION ICON > clerivo.wxs
then `wixl -a x64 -o Clerivo.msi clerivo.wxs` in the same folder: the description names the
files by the paths given here, and wixl reads them relative to where it runs.

The MSI installs for the current user alone, with no administrator rights (agents seldom
have them): ALLUSERS=2 with MSIINSTALLPERUSER=1, the files under
%LOCALAPPDATA%\\Programs\\Clerivo, a shortcut in the user's Start menu, an uninstall entry.
Every component is keyed by a value under HKCU\\Software\\Clerivo\\Installer, as files in a
user's profile must be, and removes its folder when it is the last one out. The upgrade
code never changes, so that a newer MSI removes an older one first (MajorUpgrade); the
component codes follow from the files' paths, so they stay the same from one version to
the next."""

import hashlib
import os
import sys
import uuid
from xml.sax.saxutils import quoteattr

UPGRADE_CODE = "{6A0C5E3D-2B7F-4C1A-9E58-7D3B1F0A4C62}"
COMPONENT_NAMESPACE = uuid.UUID("0b7d3c4e-91a2-4f6e-8d15-3c9e2a7b5f40")
MANUFACTURER = "The Clerivo developers"
HOMEPAGE = "https://www.clerivo.example"
REGISTRY_KEY = r"Software\Clerivo\Installer"


def ident(kind, relative):
    """A WiX identifier for a path of the staged folder."""
    return f"{kind}_{hashlib.sha1(relative.encode()).hexdigest()[:20]}"


def guid(relative):
    return "{" + str(uuid.uuid5(COMPONENT_NAMESPACE, relative)).upper() + "}"


def key_path(component):
    return (f'<RegistryValue Root="HKCU" Key="{REGISTRY_KEY}" Name="{component}" Type="integer" Value="1" '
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
    lines = [f'{pad}<Component Id="{component}" Guid="{guid(relative or ".")}">',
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


def main(staged, version, icon):
    components = []
    tree = "\n".join(folder(staged, "", "INSTALLFOLDER", components, 12))
    refs = "\n".join(f'      <ComponentRef Id="{c}"/>' for c in components + ["Programs", "StartMenuShortcut"])
    print(f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Clerivo" Language="1033" Version="{version}" Manufacturer="{MANUFACTURER}"
           UpgradeCode="{UPGRADE_CODE}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perUser"
             Description="Clerivo {version}" Manufacturer="{MANUFACTURER}"
             Comments="Watches the dialer and double-clicks its default disposition button."/>
    <Property Id="ALLUSERS" Value="2"/>
    <Property Id="MSIINSTALLPERUSER" Value="1"/>
    <!-- Windows writes the icon to disk under this name: the extension tells what it is. -->
    <Icon Id="Clerivo.ico" SourceFile={quoteattr(icon)}/>
    <Property Id="ARPPRODUCTICON" Value="Clerivo.ico"/>
    <Property Id="ARPURLINFOABOUT" Value="{HOMEPAGE}"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPNOREPAIR" Value="1"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of Clerivo is already installed."/>
    <Media Id="1" Cabinet="clerivo.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="LocalAppDataFolder">
        <Directory Id="LocalPrograms" Name="Programs">
          <Component Id="Programs" Guid="{guid("Programs")}">
            {key_path("Programs")}
            <RemoveFolder Id="RemoveLocalPrograms" On="uninstall"/>
          </Component>
          <Directory Id="INSTALLFOLDER" Name="Clerivo">
{tree}
          </Directory>
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Component Id="StartMenuShortcut" Guid="{guid("StartMenuShortcut")}">
          <Shortcut Id="ClerivoShortcut" Name="Clerivo" Target="[INSTALLFOLDER]Clerivo.exe"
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
</Wix>""")


if __name__ == "__main__":
    main(*sys.argv[1:4])

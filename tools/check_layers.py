#!/usr/bin/env python3
"""Fails when a folder of the program includes a folder above it.

The program is layered: app/ wires everything together; ui/, watch/ and calibration/ hold
the logic and the window; storage/ the program's own files (the data directory, the whole-file
write); assets/ the built-in data; platform/ the interfaces, with one
folder per implementation, and in platform/hooks/ the hooks that the shell implements for the
logic (the window, the restart). Each folder may include itself and the folders this table
lists for it, nothing else. "platform" alone means the interface headers directly in
platform/, never an implementation folder."""

import pathlib
import re
import sys

ALLOWED = {
    "app": {"app", "ui", "watch", "calibration", "storage", "assets", "platform", "platform/hooks",
            "platform/x11", "platform/win32", "platform/posix", "platform/sdl"},
    "ui": {"ui", "calibration", "storage", "assets", "platform", "platform/hooks"},
    "watch": {"watch", "calibration", "storage", "assets", "platform", "platform/hooks"},
    "calibration": {"calibration", "storage", "assets", "platform", "platform/hooks"},
    "storage": {"storage", "platform"},
    "assets": {"assets"},
    "platform": {"platform", "platform/hooks"},
    "platform/hooks": {"platform/hooks"},
    "platform/posix": {"platform/posix", "platform"},
    "platform/sdl": {"platform/sdl", "platform"},
    "platform/x11": {"platform/x11", "platform/posix", "platform"},
    "platform/win32": {"platform/win32", "platform"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The folder a repository path belongs to, in the table's terms."""
    parts = pathlib.PurePosixPath(path).parts
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def main(root, graph=False):
    root = pathlib.Path(root)
    faults = []
    edges = set()
    for folder in ALLOWED:
        for source in sorted((root / folder).glob("*")):
            if source.suffix not in {".h", ".cpp", ".rc"}:
                continue
            for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match or "/" not in match.group(1):
                    continue
                included = folder_of(match.group(1))
                if included != folder:
                    edges.add((folder, included))
                if included not in ALLOWED[folder]:
                    faults.append(f"{source.relative_to(root)}:{number}: includes {match.group(1)} "
                                  f"from {included}/, above {folder}/")
    if graph:
        for source, target in sorted(edges):
            print(f"{source}/ -> {target}/")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) against the layering")
    return 1 if faults else 0


if __name__ == "__main__":
    arguments = [a for a in sys.argv[1:] if a != "--graph"]
    sys.exit(main(arguments[0] if arguments else pathlib.Path(__file__).resolve().parent.parent,
                  graph="--graph" in sys.argv))

#!/usr/bin/env python3
"""Fails when a folder of the program includes a folder above it, or when a folder's build
target links a folder's target that its sources do not include.

The program is layered: app/ wires everything together; ui/, watch/ and calibration/ hold
the logic and the window (calibration/shell.h: what the logic asks of the shell, its window
and its restart, which ui/ and app/ implement); storage/ the program's own files (the data
directory, the whole-file write); assets/ the built-in data; platform/ the interfaces, with
one folder per implementation. Each folder may include itself and the folders this table
lists for it, nothing else. "platform" alone means the interface headers directly in
platform/, never an implementation folder.

Every source file of these folders counts, in subfolders too, and both include forms: a
quoted name is looked for beside the including file first, then, like a name in angle
brackets, from the top of the source tree. Names that lead to no folder of the program (Qt's,
the system's) are not the check's business.

The build runs the check with --links FILE, a file that CMake writes: one line for each
target of a folder, "folder target linked;targets", whose linked project targets must belong
to folders that the folder's sources include."""

import pathlib
import re
import sys

ALLOWED = {
    "app": {"app", "ui", "watch", "calibration", "storage", "assets", "platform",
            "platform/x11", "platform/win32", "platform/posix", "platform/sdl"},
    "ui": {"ui", "calibration", "storage", "assets", "platform"},
    "watch": {"watch", "calibration", "storage", "assets", "platform"},
    "calibration": {"calibration", "storage", "assets", "platform"},
    "storage": {"storage", "platform"},
    "assets": {"assets"},
    "platform": {"platform"},
    "platform/posix": {"platform/posix", "platform"},
    "platform/sdl": {"platform/sdl", "platform"},
    "platform/x11": {"platform/x11", "platform/posix", "platform"},
    "platform/win32": {"platform/win32", "platform"},
}
TOP_FOLDERS = {folder.split("/")[0] for folder in ALLOWED}
SOURCES = {".h", ".hpp", ".cpp", ".cc", ".inc", ".rc"}

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def folder_of(path):
    """The folder a repository path belongs to, in the table's terms."""
    parts = pathlib.PurePosixPath(path).parts
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def included_path(root, source, quoted, name):
    """The repository path that an include names, or None when it names no file of the
    program's folders."""
    if quoted:
        beside = (source.parent / name).resolve()
        if beside.is_file():
            try:
                return beside.relative_to(root.resolve()).as_posix()
            except ValueError:
                return None
    path = pathlib.PurePosixPath(name)
    if len(path.parts) > 1 and path.parts[0] in TOP_FOLDERS:
        return path.as_posix()
    return None


def include_faults(root, edges):
    """The includes against the table; fills edges with (folder, included folder)."""
    faults = []
    for top in sorted(TOP_FOLDERS):
        for source in sorted((root / top).rglob("*")):
            if source.suffix not in SOURCES or not source.is_file():
                continue
            where = source.relative_to(root)
            folder = folder_of(where.as_posix())
            if folder not in ALLOWED:
                faults.append(f"{where}: in {folder}/, a folder the layering does not know")
                continue
            for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1) or match.group(2)
                path = included_path(root, source, match.group(1) is not None, name)
                if path is None:
                    continue
                included = folder_of(path)
                edges.setdefault(folder, set()).add(included)
                if included not in ALLOWED[folder]:
                    faults.append(f"{where}:{number}: includes {name} from {included}/, above {folder}/")
    return faults


def link_faults(links_file, edges):
    """The links of each folder's targets to project targets of folders it does not include."""
    targets = {}
    for line in pathlib.Path(links_file).read_text().splitlines():
        folder, target, linked = (line.split(" ", 2) + [""])[:3]
        targets[target] = (folder, [name for name in linked.split(";") if name])
    faults = []
    for target, (folder, linked) in sorted(targets.items()):
        if folder not in ALLOWED:
            continue  # the tests, the tools
        for name in linked:
            if name not in targets:
                continue  # a library from outside (Qt, X11, SDL)
            other = targets[name][0]
            if other != folder and other not in edges.get(folder, set()):
                faults.append(f"{target} (in {folder}/) links {name} of {other}/, which no source of {folder}/ includes")
    return faults


def main(root, graph=False, links_file=None):
    root = pathlib.Path(root)
    edges = {}
    faults = include_faults(root, edges)
    if links_file:
        faults += link_faults(links_file, edges)
    if graph:
        for source in sorted(edges):
            for target in sorted(edges[source] - {source}):
                print(f"{source}/ -> {target}/")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) or link(s) against the layering")
    return 1 if faults else 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    links = None
    if "--links" in arguments:
        at = arguments.index("--links")
        links = arguments[at + 1]
        del arguments[at:at + 2]
    graph = "--graph" in arguments
    arguments = [a for a in arguments if a != "--graph"]
    sys.exit(main(arguments[0] if arguments else pathlib.Path(__file__).resolve().parent.parent, graph, links))

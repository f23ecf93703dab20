#!/usr/bin/env python3
"""Checks that every file under src/ includes only what its layer may.

The layers, lowest first, and what each may include (docs/architecture.md):
a file may include headers of its own folder and of the layers its row
names. SDL is included only by the desktop host, emscripten only by the web
host and the web entry, the operating system's own headers (<unistd.h>,
<fcntl.h>, <sys/...>) only by os/ and the hosts, and nothing under src/ is
fuzz code.

Usage: devtools/check_layers.py [SOURCE_ROOT]   (default: the folder above devtools/)
Prints each wrong include as FILE:LINE: message and exits 1 if there is any.
"""
import pathlib
import re
import sys

BASE = ["text", "os", "machine"]
PROGRAM = BASE + ["program"]
ALLOWED = {
    "text": [],
    "os": ["text"],
    "machine": ["text", "os"],
    "program": BASE,
    "mouse": PROGRAM,
    "ui": PROGRAM + ["mouse"],
    "tools": PROGRAM + ["mouse", "ui"],
    "files": PROGRAM + ["mouse", "ui", "tools"],
    "core": PROGRAM + ["mouse", "ui", "tools", "files"],
    "hosts/common": BASE,
    "hosts/desktop": BASE + ["hosts/common"],
    "hosts/headless": BASE + ["hosts/common"],
    "hosts/web": BASE + ["hosts/common"],
    "app": None,  # anything
}
# System headers that belong to one place only.
# Each key is the start of a header's name ("sys/": every header there).
OS_PLACES = ["os", "hosts"]
CONFINED = {
    "SDL": ["hosts/desktop"],
    "emscripten": ["hosts/web", "app/web_main.cpp"],
    "unistd.h": OS_PLACES,
    "fcntl.h": OS_PLACES,
    "sys/": OS_PLACES,
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(relative):
    """The layer a path under src/ belongs to ('hosts/web', 'tools', ...)."""
    parts = relative.parts
    if parts[0] == "hosts" and len(parts) > 2:
        return "hosts/" + parts[1]
    return parts[0] if len(parts) > 1 else None


def confined_ok(relative, places):
    text = relative.as_posix()
    return any(text == p or text.startswith(p + "/") for p in places)


def check(root):
    src = root / "src"
    problems = []
    folders = {layer_of(p.relative_to(src)) for p in src.rglob("*") if p.is_file()}
    folders.discard(None)
    for folder in sorted(folders - set(ALLOWED)):
        problems.append(f"src/{folder}: not a layer folder (the layers: {', '.join(ALLOWED)})")
    for path in sorted(src.rglob("*")):
        if not path.is_file() or path.suffix not in (".h", ".cpp", ".inc"):
            continue
        relative = path.relative_to(src)
        layer = layer_of(relative)
        where = f"src/{relative.as_posix()}"
        if "fuzz" in path.name.lower():
            problems.append(f"{where}: fuzz code belongs in fuzz/, not in the program")
        allowed = ALLOWED.get(layer, [])
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if "LLVMFuzzerTestOneInput" in line:
                problems.append(f"{where}:{number}: fuzz entry point inside the program")
            m = INCLUDE.match(line)
            if not m:
                continue
            bracket, name = m.groups()
            if bracket == "<":
                for prefix, places in CONFINED.items():
                    if name.startswith(prefix) and not confined_ok(relative, places):
                        problems.append(f"{where}:{number}: <{name}> is for {' and '.join(places)} only")
                continue
            target = layer_of(pathlib.PurePosixPath(name))
            if target is None or target not in ALLOWED:
                continue  # a generated file or one of the folder's own (font_cp437.inc)
            if allowed is None or target == layer or target in allowed:
                continue
            may = ", ".join(allowed) if allowed else "nothing of ours"
            problems.append(f'{where}:{number}: "{name}" is in {target}; {layer} may include {may}')
    return problems


def main():
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} wrong include(s)")
        return 1
    print("check_layers: every include follows the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks that the include arrows of the code point down the layers that
docs/architecture.md lists: between modules, and between the folders of the
window layer (src/QBUI, src/Quillbin). A folder may include its own files and
those of folders listed below it, never those listed above it or a folder the
page does not list.

usage: check-rooms.py CHECKOUT    exit 1 and one line per wrong arrow when any."""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else "."
page = open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8").read()


def listed(marker):
    """The lines of the fenced block after `marker`, top first: the names
    before a line's colon (several on one line stand side by side)."""
    block = re.search(re.escape(marker) + r".*?```\n(.*?)```", page, re.S)
    if not block:
        sys.exit(f"check-rooms: no block after {marker!r} in docs/architecture.md")
    return [line.split(":")[0].split() for line in block[1].splitlines() if line.strip()]


def levels(lines):
    """Each name's level, counted from the bottom line."""
    return {name: i for i, names in enumerate(reversed(lines)) for name in names}


level = levels(listed("<!-- window layer rooms -->"))
module_level = levels(listed("<!-- modules -->"))

include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
wrong = []


def module_of(path):
    first = path.split("/")[0]
    return "Platform" if first == "Platform" else first


for dirpath, _, files in os.walk(os.path.join(root, "src")):
    for name in files:
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(dirpath, name)
        rel = os.path.relpath(path, os.path.join(root, "src")).replace(os.sep, "/")
        here_module = module_of(rel)
        parts = rel.split("/")
        here_room = "/".join(parts[:2]) if here_module in ("QBUI", "Quillbin") and len(parts) > 2 else None
        text = open(path, encoding="utf-8", errors="replace").read()
        for target in include.findall(text):
            there_module = module_of(target)
            if there_module not in module_level or "/" not in target:
                continue
            if here_module in module_level and there_module != here_module:
                if module_level[there_module] >= module_level[here_module]:
                    wrong.append(f"{rel}: {here_module} includes {target} of {there_module}, "
                                 "a module beside or above it")
            tparts = target.split("/")
            if here_room and there_module in ("QBUI", "Quillbin") and len(tparts) > 2:
                there_room = "/".join(tparts[:2])
                if there_room == here_room:
                    continue
                for room in (here_room, there_room):
                    if room not in level:
                        wrong.append(f"{rel}: {room} is not among the rooms of docs/architecture.md")
                if here_room in level and there_room in level and level[there_room] >= level[here_room]:
                    wrong.append(f"{rel}: {here_room} includes {target}, a room beside or above it")

for line in sorted(set(wrong)):
    print(line)
print(f"check-rooms: {len(set(wrong))} wrong arrows")
sys.exit(1 if wrong else 0)

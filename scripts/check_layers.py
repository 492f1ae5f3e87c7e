#!/usr/bin/env python3
"""Checks that every #include in src/ looks down the layer order of docs/architecture.md.

A file in a folder may include headers of its own folder and of folders below it. The engine's
model families have an order of their own; files directly in src/engine/ sit above all of them.
Prints each forbidden include as file:line and exits 1 if there is one.

Usage: scripts/check_layers.py [source-root]      (default: src/ beside this script)
"""
import os
import re
import sys

# Bottom up. render, audio, video, devtools, pack and devserver are used by the executable only.
LAYERS = [
    "engine", "render", "audio", "video", "bind", "files", "sdk", "host", "platform", "net", "assets", "launch",
    "ui", "battle", "world", "media", "devtools", "pack", "devserver", "app",
]
ONLY_FOR_APP = {"render", "audio", "video", "devtools", "pack", "devserver"}
ENGINE_FAMILIES = ["core", "store", "scene", "assets", "graphics", "ui", "anim", "skeleton", "media", "nav"]

# The registry's typed accessors are the one place where host/ names the managers above it.
REGISTRY = "host/game_facade.cpp"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def place(path):
    """(folder, engine family or None) of a path relative to src/."""
    parts = path.split("/")
    if parts[0] != "engine":
        return parts[0], None
    return "engine", parts[1] if len(parts) > 2 else "<root>"


def family_rank(family):
    return len(ENGINE_FAMILIES) if family == "<root>" else ENGINE_FAMILIES.index(family)


def allowed(source, target):
    (sdir, sfam), (tdir, tfam) = place(source), place(target)
    if sdir not in LAYERS or tdir not in LAYERS:
        return False
    if sdir == tdir:
        return sdir != "engine" or family_rank(tfam) <= family_rank(sfam)
    if tdir in ONLY_FOR_APP and sdir != "app":
        return False
    if source == REGISTRY:
        return True
    return LAYERS.index(tdir) < LAYERS.index(sdir)


def check(root):
    problems = []
    for top, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            if not name.endswith((".h", ".cpp", ".in")):
                continue
            full = os.path.join(top, name)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            if place(rel)[0] not in LAYERS:
                problems.append(f"{full}:1: folder '{place(rel)[0]}' is not in the layer order")
                continue
            with open(full, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue  # system headers, generated files beside the source
                    target = m.group(1)
                    if not os.path.exists(os.path.join(root, target)):
                        continue  # a header of a library or of the build tree
                    if not allowed(rel, target):
                        problems.append(f"{full}:{number}: {rel} may not include \"{target}\"")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    root = os.path.normpath(root)
    problems = check(root)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layer order "
              "(docs/architecture.md)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

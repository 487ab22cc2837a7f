#!/usr/bin/env python3
"""Checks that the target lindro_program builds every file the build writes into the program
folder (dist/): the end-to-end tests and scripts/run build only that target, and a file it
misses is absent from a fresh build folder (the skin's images, a library the program loads).

Reads the Ninja build graph; it builds nothing.
Usage: program_folder_check.py <ninja> <build folder>
"""
import os
import subprocess
import sys


def query(ninja, build, nodes):
    """The inputs (explicit, implicit and order-only) of each node."""
    out = subprocess.run([ninja, "-C", build, "-t", "query", *nodes], check=True, capture_output=True,
                         text=True).stdout
    inputs, node, section = {}, None, None
    for line in out.splitlines():
        if not line.startswith(" "):
            node = line.rstrip(":")
            inputs[node] = []
        elif line.startswith("  ") and not line.startswith("    "):
            section = line.strip().split(":")[0]
        elif section == "input":
            inputs[node].append(line.strip().lstrip("|").strip())
    return inputs


def normal(build, path):
    return os.path.relpath(path, build) if os.path.isabs(path) else os.path.normpath(path)


def main():
    ninja, build = sys.argv[1], os.path.abspath(sys.argv[2])
    targets = subprocess.run([ninja, "-C", build, "-t", "targets", "all"], check=True, capture_output=True,
                             text=True).stdout
    dist = {normal(build, line.rsplit(": ", 1)[0]) for line in targets.splitlines()}
    dist = {path for path in dist if path.startswith("dist" + os.sep)}

    seen, todo = {"lindro_program"}, ["lindro_program"]
    while todo:
        batch, todo = todo[:200], todo[200:]
        for node, inputs in query(ninja, build, batch).items():
            for name in inputs:
                if name not in seen:
                    seen.add(name)
                    todo.append(name)
    reached = {normal(build, name) for name in seen}

    missing = sorted(dist - reached)
    if not dist:
        print("no file of the program folder found in the build graph of " + build)
        return 1
    if missing:
        print("lindro_program does not build these files of the program folder:")
        for path in missing:
            print("  " + path)
        return 1
    print("lindro_program builds all %d files the build writes into the program folder" % len(dist))
    return 0


if __name__ == "__main__":
    sys.exit(main())

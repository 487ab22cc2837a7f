#!/usr/bin/env python3
"""Watches a folder and everything under it for a while and counts what is written there.

    watch_writes.py <folder> <seconds> [<ready file>]

Uses Linux inotify (through ctypes, nothing to install). A file counts as written each time it is
renamed into place, or closed after being opened for writing unless it is then renamed or removed
(a temporary file written beside its target counts once, under the target's name). Removals are
counted apart. Creates the ready file once the watches are in place. Prints one line per file,
"written <n> <path>" or "removed <n> <path>", the path relative to the folder, sorted.
"""
import ctypes
import os
import select
import struct
import sys
import time

IN_CLOSE_WRITE = 0x00000008
IN_MOVED_FROM = 0x00000040
IN_MOVED_TO = 0x00000080
IN_CREATE = 0x00000100
IN_DELETE = 0x00000200
IN_ISDIR = 0x40000000
IN_Q_OVERFLOW = 0x00004000
IN_CLOEXEC = 0o2000000
MASK = IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE

libc = ctypes.CDLL(None, use_errno=True)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    root = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2])
    fd = libc.inotify_init1(IN_CLOEXEC)
    if fd < 0:
        sys.exit("inotify_init1: " + os.strerror(ctypes.get_errno()))
    folders = {}

    def watch(folder):
        wd = libc.inotify_add_watch(fd, folder.encode(), MASK)
        if wd >= 0:
            folders[wd] = folder

    for folder, _, _ in os.walk(root):
        watch(folder)
    if len(sys.argv) == 4:
        open(sys.argv[3], "w").close()

    written, removed = {}, {}
    closed = {}  # written and closed, not yet renamed or removed
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        data = os.read(fd, 65536)
        at = 0
        while at < len(data):
            wd, mask, _, size = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + size].split(b"\0", 1)[0].decode("utf-8", "replace")
            at += 16 + size
            if mask & IN_Q_OVERFLOW:
                sys.exit("inotify: events were lost")
            folder = folders.get(wd)
            if folder is None or not name:
                continue
            path = os.path.relpath(os.path.join(folder, name), root)
            if mask & IN_ISDIR:
                if mask & IN_CREATE:
                    watch(os.path.join(folder, name))
                continue
            if mask & IN_CLOSE_WRITE:
                closed[path] = closed.get(path, 0) + 1
            elif mask & IN_MOVED_FROM:
                closed.pop(path, None)
            elif mask & IN_MOVED_TO:
                written[path] = written.get(path, 0) + 1
            elif mask & IN_DELETE:
                if closed.pop(path, None) is None:
                    removed[path] = removed.get(path, 0) + 1
    for path, count in closed.items():
        written[path] = written.get(path, 0) + count
    for path in sorted(written):
        print("written", written[path], path)
    for path in sorted(removed):
        print("removed", removed[path], path)


main()

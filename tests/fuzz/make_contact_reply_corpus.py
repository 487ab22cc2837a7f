#!/usr/bin/env python3
"""Writes the seeds of the contact_reply harness: contact-data server replies built from their
layout (733 bytes: the size at offset 4, command 261 at offset 8, the status at offset 11) and a
few file names.

Usage: make_contact_reply_corpus.py OUTPUT_FOLDER
"""
import os
import struct
import sys


def reply(size, command=261, status=0, fill=0):
    packet = bytearray([fill]) * 733
    struct.pack_into("<IHBB", packet, 4, size, command, packet[10], status)
    return bytes(packet)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "ok": reply(2280),
        "empty_file": reply(0),
        "refused": reply(10, status=7),
        "other_command": reply(10, command=262),
        "filled": reply(0xFFFFFFFF, fill=0xAB),
        "short": reply(10)[:300],
        "long": reply(10) + b"\0",
        "name": "ClassBase.Dat".encode(),
        "name_chinese": "名片.Dat".encode(),
        "name_path": b"../CardBase.Dat",
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

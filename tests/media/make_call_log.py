#!/usr/bin/env python3
"""Writes call-log files and a note file from their documented layouts, independently of the
program's own writer.

Call-log file: u32 count, u32 next id, then count entries of 60 bytes, little-endian:
id, card id, recording id, type, reserved, date and time (u16 year, month, day, hour, minute,
second, weekday), reserved, deleted flag, 30-byte number, 2 reserved bytes, u16 duration,
2 reserved bytes.

Usage: make_call_log.py <folder>
"""
import os
import struct
import sys

ENTRY = struct.Struct("<IiiBBHBBBBBBBB30s2sH2s")
HEADER = struct.Struct("<II")
assert ENTRY.size == 60 and HEADER.size == 8


def entry(id, number=b"", card=0, recording=0, type=1, date=(2026, 12, 14, 9, 30, 15, 2),
          deleted=0, duration=0, r13=0, r22=0, r54=b"\0\0", r58=b"\0\0"):
    year, month, day, hour, minute, second, weekday = date
    return ENTRY.pack(id, card, recording, type, r13, year, month, day, hour, minute, second,
                      weekday, r22, deleted, number, r54, duration, r58)


def log(next_id, entries, count=None):
    return HEADER.pack(len(entries) if count is None else count, next_id) + b"".join(entries)


FIXTURES = {
    "empty_next7.dat": log(7, []),
    "id_zero.dat": log(5, [entry(3, b"801"), entry(0, b"802"), entry(0, b"803")]),
    "minus_one.dat": log(2, [entry(1, b"801", card=-1, recording=-1)]),
    # Older releases wrote these words for a call without a number: GBK and English.
    "unknown.dat": log(4, [entry(1, "未知号码".encode("gbk")), entry(2, b"Unknown Number"), entry(3, b"801")]),
    "deleted.dat": log(4, [entry(1, b"801"), entry(2, b"802", deleted=1), entry(3, b"803")]),
    # Count 3, but the file ends 20 bytes into the third entry.
    "short.dat": log(9, [entry(1, b"801"), entry(2, b"802"), entry(3, b"803")[:20]], count=3),
    # A number of exactly 30 bytes has no NUL in its field; the reserved bytes end it.
    "number30.dat": log(2, [entry(1, b"004412345678901234567890123456")]),
    "small_next.dat": log(2, [entry(5, b"801"), entry(0, b"802"), entry(9, b"803")]),
    # Numbers as they were dialled or written by older releases: every load brings them into the
    # comparable form; one is deleted and one is the unknown-number words.
    "unnormalized.dat": log(10, [
        entry(1, b"12345678"), entry(2, b"010-1234 5678", type=2), entry(3, b"+8613912345678"),
        entry(4, b"801"), entry(5, b"80123", deleted=1), entry(6, b"Unknown Number"), entry(7, b"13912345678"),
        entry(8, b"80123"), entry(9, b"12345678"),
    ]),
    # Short numbers only: internal numbers under a long internal-number length, so no load
    # changes them.
    "internal.dat": log(3, [entry(1, b"80123"), entry(2, b"1234567")]),
    # Numbers in stored form, every field and reserved byte used: saved back byte for byte.
    "stored.dat": log(40, [
        entry(1, b"008613912345678", card=12, recording=3, type=0, date=(2000, 4, 10, 23, 59, 58, 2),
              duration=65535, r13=0xA1, r22=0xB2, r54=b"\xC3\xD4", r58=b"\xE5\xF6"),
        entry(2, b"008601012345678", type=2, duration=61),
        entry(7, b"801", card=4, type=1, date=(2026, 12, 14, 0, 0, 0, 2), r58=b"\x01\x00"),
        entry(39, b"", type=0),
    ]),
}

# A note in code page 936 with CR LF line ends and a two-line summary without a final line end.
NOTE = "2026-12-14 09:30:15\n王小明\n客户来电询问报价\n明天回电".replace("\n", "\r\n").encode("gbk")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in FIXTURES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "note_936.txt"), "wb") as f:
        f.write(NOTE)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes recordings list files (and a call-log file) from their documented layouts,
independently of the program's own writer.

Recordings list: u32 count, u32 next id, then count recordings of 48 bytes, little-endian:
id, call-register id, type, reserved, date and time (u16 year, month, day, hour, minute, second,
weekday), 2 reserved bytes, u32 duration, reserved, 20-byte custom name, 3 reserved bytes.

Usage: make_recordings.py <folder>
"""
import os
import struct
import sys

RECORDING = struct.Struct("<IiBBHBBBBBB2sIB20s3s")
HEADER = struct.Struct("<II")
assert RECORDING.size == 48 and HEADER.size == 8

# 5 January 2024 09:30:00, a Friday.
DATE = (2024, 1, 5, 9, 30, 0, 6)
# Ten characters of code page 936, two bytes each: the whole custom-name field.
GBK20 = "录音文件测试一二三四".encode("gbk")
assert len(GBK20) == 20


def rec(id, link=0, type=1, date=DATE, duration=60, name=b"", r9=0, r18=b"\0\0", r24=0, r45=b"\0\0\0"):
    year, month, day, hour, minute, second, weekday = date
    return RECORDING.pack(id, link, type, r9, year, month, day, hour, minute, second, weekday, r18,
                          duration, r24, name, r45)


def lst(next_id, recordings, count=None):
    return HEADER.pack(len(recordings) if count is None else count, next_id) + b"".join(recordings)


FIXTURES = {
    "three.dat": lst(10, [rec(1), rec(2), rec(3)]),
    # 512 hours is the longest duration kept.
    "durations.dat": lst(10, [rec(1, duration=1843200), rec(2, duration=1843201), rec(3)]),
    "id_zero.dat": lst(4, [rec(2), rec(0, link=-1, name=b"memo-a")]),
    # The stored next id is below an id the list holds.
    "small_next.dat": lst(2, [rec(5)]),
    # Count 3, but the file ends 30 bytes into the third recording.
    "short.dat": lst(9, [rec(1), rec(2), rec(3)[:30]], count=3),
    "empty_next17.dat": lst(17, []),
    # Files under standard names, a custom name and links, in either folder.
    "five.dat": lst(10, [rec(1), rec(2), rec(3), rec(4, name=b"memo-b"), rec(5)]),
    "link9.dat": lst(2, [rec(1, link=9)]),
    # Every field and reserved byte used: saved back byte for byte.
    "stored.dat": lst(8, [
        rec(5, type=0, date=(2000, 1, 1, 23, 59, 58, 7), duration=1843200, name=GBK20,
            r9=0xA1, r18=b"\xB2\xC3", r24=0xD4, r45=b"\xE5\xF6\x07"),
        rec(7, link=3, type=2, duration=0, name=b"abc"),
    ]),
    # A call log of no entries whose next id is 5.
    "calllog_next5.dat": HEADER.pack(0, 5),
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in FIXTURES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes a number-location data file from its documented layout, independently of the C++ writer.

Usage: make_area_data.py OUTPUT [--unsorted] [--bad-crc] [--truncate]
Entries (one per line on standard input): table<TAB>digits<TAB>text<TAB>flag, where table is
"area" or "mobile", text is UTF-8 (written as GBK) and flag is "range" or "place".
"""
import struct
import sys
import zlib

def key(digits):
    return (len(digits) << 28) | int(digits)

def main():
    out = sys.argv[1]
    options = set(sys.argv[2:])
    tables = {"area": [], "mobile": []}
    for line in sys.stdin.read().splitlines():
        if not line:
            continue
        table, digits, text, flag = line.split("\t")
        tables[table].append((key(digits), text.encode("gbk"), flag == "range"))
    pool = b""
    offsets = {}
    records = b""
    for name in ("area", "mobile"):
        entries = tables[name]
        if "--unsorted" not in options:
            entries.sort()
        else:
            entries.sort(reverse=True)
        for k, text, range_only in entries:
            if text not in offsets:
                offsets[text] = len(pool)
                pool += text + b"\0"
            records += struct.pack("<II", k, offsets[text] | (0x80000000 if range_only else 0))
    body = records + pool
    crc = zlib.crc32(body) & 0xFFFFFFFF
    if "--bad-crc" in options:
        crc ^= 1
    size = 40 + len(body)
    header = struct.pack("<8sIIIIII8x", b"LNLOCDAT", 1, size, crc, len(tables["area"]), len(tables["mobile"]), len(pool))
    data = header + body
    if "--truncate" in options:
        data = data[:-1]
    with open(out, "wb") as f:
        f.write(data)

if __name__ == "__main__":
    main()

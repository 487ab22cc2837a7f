#!/usr/bin/env python3
"""Writes a server message (code 5) and the 904-byte record the program keeps for it.

usage: make_server_message.py MESSAGE RECORD ID KIND AREA TEXT
The text goes to the message's 536-byte text field (cut there); the record holds the message's
first 612 bytes from its offset 264, its text ended inside the record's 520-byte field, and the
area code after it.
"""
import struct
import sys


def message(ident, kind, text):
    numbers = list(range(16))
    return struct.pack("<IIIIHBBII16I536s", ident, kind, 1700000000, 0, 7, 8, 9, 3600, 2, *numbers,
                       text.encode("latin-1")[:536])


def record(msg, area):
    head = bytes(8) + bytes(255) + bytes(1)
    server = bytearray(msg[:612])
    server[611] = 0  # the text ends inside the record's field
    return head + bytes(server) + struct.pack("<I", area) + bytes(24)


def main():
    out_message, out_record, ident, kind, area, text = sys.argv[1:7]
    msg = message(int(ident), int(kind), text)
    rec = record(msg, int(area))
    assert len(msg) == 628 and len(rec) == 904
    with open(out_message, "wb") as f:
        f.write(msg)
    with open(out_record, "wb") as f:
        f.write(rec)


if __name__ == "__main__":
    main()

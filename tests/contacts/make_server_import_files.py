#!/usr/bin/env python3
"""Writes the files a contact-data server offers, byte by byte from their layouts (the records of
make_class_files.py and make_card_files.py), without the program's code.

OUTPUT_FOLDER/ClassBase.Dat: the server's root 0, Sales 5 under it, Support 6 under Sales, and 7,
its own parent. OUTPUT_FOLDER/CardBase.Dat: Server Ann in Sales, Server Bob in Support.
OUTPUT_FOLDER/cut/CardBase.Dat: the same card file with its second record cut short.

Usage: make_server_import_files.py OUTPUT_FOLDER
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_card_files import record as card  # noqa: E402
from make_class_files import record as category  # noqa: E402


def numbers(mobile1=b""):
    return (mobile1, b"", b"", b"", b"", b"", b"")


def main():
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "cut"), exist_ok=True)
    classes = [
        category(0, parent=0, layer=0, name=b"Server"),
        category(5, parent=0, name=b"Sales"),
        category(6, parent=5, layer=2, name=b"Support"),
        category(7, parent=7, name=b"Loop"),
    ]
    with open(os.path.join(out, "ClassBase.Dat"), "wb") as f:
        f.write(struct.pack("<II", len(classes), 100) + b"".join(classes))
    cards = [
        card(class_id=5, card_id=11, name=b"Server Ann", numbers=numbers(b"13700000001")),
        card(class_id=6, card_id=12, name=b"Server Bob", numbers=numbers(b"13700000002")),
    ]
    whole = struct.pack("<II", len(cards), 13) + b"".join(cards)
    with open(os.path.join(out, "CardBase.Dat"), "wb") as f:
        f.write(whole)
    with open(os.path.join(out, "cut", "CardBase.Dat"), "wb") as f:
        f.write(whole[:-400])


if __name__ == "__main__":
    main()

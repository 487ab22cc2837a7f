#!/usr/bin/env python3
"""Writes the pinyin-initials table of the ideographs U+4E00..U+9FA6 as a C++ header.

Each entry is the upper-case first letter of the character's first kMandarin reading in the
Unihan database, tone marks removed, for characters that code page 936 encodes; 0 where Unihan
gives no reading, where code page 936 has no such character, and for the pinned rows below.

Usage: make_pinyin_initials.py UNIHAN_READINGS(.txt or .txt.bz2) OUTPUT_HEADER
"""
import bz2
import sys
import unicodedata

FIRST, LAST = 0x4E00, 0x9FA6
ALLOWED = set("ABCDEFGHJKLMNOPQRSTWXYZ")
# Rows fixed whatever the readings say.
PINNED = {
    0x4E00: ord("Y"), 0x4E01: ord("D"), 0x4E2D: ord("Z"), 0x56FD: ord("G"), 0x5218: ord("L"),
    0x5F20: ord("Z"), 0x674E: ord("L"), 0x738B: ord("W"), 0x9648: ord("C"), 0x9EC4: ord("H"),
    0x5416: 0, 0x9FA6: 0,
}


def readings(path):
    opener = bz2.open if path.endswith(".bz2") else open
    first = {}
    with opener(path, "rt", encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("#") or "\tkMandarin\t" not in line:
                continue
            code, _, values = line.rstrip("\n").split("\t", 2)
            first[int(code[2:], 16)] = values.split()[0]
    return first


def initial(reading):
    plain = "".join(c for c in unicodedata.normalize("NFD", reading) if not unicodedata.combining(c))
    letter = plain[:1].upper()
    return ord(letter) if letter in ALLOWED else 0


def main():
    source, output = sys.argv[1], sys.argv[2]
    first = readings(source)
    table = []
    for code in range(FIRST, LAST + 1):
        value = 0
        try:
            chr(code).encode("cp936")
            encodable = True
        except UnicodeEncodeError:
            encodable = False
        if encodable and code in first:
            value = initial(first[code])
        table.append(PINNED.get(code, value))
    with open(output, "w", encoding="ascii") as out:
        out.write("// Written at build time by make_pinyin_initials.py from the Unihan readings.\n")
        out.write("#pragma once\n#include <cstdint>\n\n")
        out.write(f"// U+{FIRST:04X}..U+{LAST:04X}: the initial letter, or 0.\n")
        out.write(f"inline constexpr uint8_t kPinyinInitials[{len(table)}] = {{\n")
        for i in range(0, len(table), 24):
            out.write("    " + ", ".join(str(v) for v in table[i:i + 24]) + ",\n")
        out.write("};\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the seed corpora of the load_stamp and recording_names harnesses from the documented
layouts. Run from tests/fuzz; the files are committed. `make_stamp_corpus.py stamp OUT` writes only
the stamp file the program's reader is checked against.

Stamp file, little-endian: "LDSTAMP1", u64 key, u32 count, count entries (u32 id, u64 device,
u64 inode, u64 size, i64 modification seconds and nanoseconds, i64 change seconds and
nanoseconds), then u64 digest of all that: one lane of MurmurHash3's 128-bit variant over the
bytes in 8-byte words, seeded 0x6a09e667f3bcc908, an unfinished last word marked by 0x80 after
its bytes, the length mixed in and MurmurHash3's finaliser."""
import os
import struct
import sys

M = (1 << 64) - 1
ENTRY = struct.Struct("<IQQQqqqq")
assert ENTRY.size == 60


def rotl(x, r):
    return ((x << r) | (x >> (64 - r))) & M


def digest(data):
    state = 0x6A09E667F3BCC908

    def mix(state, word):
        word = (word * 0x87C37B91114253D5) & M
        word = rotl(word, 31)
        word = (word * 0x4CF5AD432745937F) & M
        state ^= word
        return (rotl(state, 27) * 5 + 0x52DCE729) & M

    whole = len(data) // 8 * 8
    for i in range(0, whole, 8):
        state = mix(state, struct.unpack_from("<Q", data, i)[0])
    rest = data[whole:]
    if rest:
        state = mix(state, int.from_bytes(rest, "little") ^ (0x80 << (8 * len(rest))))
    h = state ^ len(data)
    h ^= h >> 33
    h = (h * 0xFF51AFD7ED558CCD) & M
    h ^= h >> 33
    h = (h * 0xC4CEB9FE1A85EC53) & M
    h ^= h >> 33
    return h


def stamp(key, entries):
    body = b"LDSTAMP1" + struct.pack("<QI", key, len(entries)) + b"".join(ENTRY.pack(*e) for e in entries)
    return body + struct.pack("<Q", digest(body))


# The stamp the reader test checks: two bodies of the SMS folder.
REFERENCE = stamp(0x0123456789ABCDEF, [
    (7, 2049, 131075, 41, 1700000000, 123456789, 1700000001, 5),
    (4294967295, 0, 0, 0, -1, 999999999, 0, 0),
])


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "stamp":
        write(sys.argv[2], REFERENCE)
        return
    write("corpus/load_stamp/reference.stamp", REFERENCE)
    write("corpus/load_stamp/empty.stamp", stamp(0, []))
    write("corpus/load_stamp/damaged.stamp", REFERENCE[:-1] + bytes([REFERENCE[-1] ^ 1]))
    write("corpus/load_stamp/short.stamp", REFERENCE[:30])
    write("corpus/load_stamp/count_too_large.stamp", b"LDSTAMP1" + struct.pack("<QI", 1, 1000) + bytes(8))
    for name in ["20240105-093000-000017.mp3", "20241231-235959-1234567.mp3", "20240230-093000-000017.mp3",
                 "20240105-093000-0000017.mp3", "20240105-093000-000000.mp3", "20240105-093000-000017.MP3",
                 "20240105-243000-000017.mp3", "20240105-093000-4294967296.mp3", "tmp00.mp3"]:
        write(os.path.join("corpus/recording_names", name.replace(".", "_") + ".txt"), name.encode())


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes an SMS store from the documented layouts, independently of the program's writer:
ShortMsg.DAT (u32 count, u32 next id, 24-byte records: u32 kind, i32 state, u32 id, u8 trash,
u8 reserved, u16 year and six bytes month..weekday, 2 reserved) and the bodies %08u.TXT in
code page 936 with CR LF line ends.

usage: make_sms_store.py <folder> [short]   (short: the index is cut inside its third record)"""
import os
import struct
import sys

RECORD = struct.Struct("<IiIBBHBBBBBBxx")
assert RECORD.size == 24

MESSAGES = [
    # kind, state, id, trash, (y, mo, d, h, mi, s, wd), sender, receivers, text
    (3, 0, 0, 0, (2024, 1, 5, 10, 20, 30, 6), "张三(13800138000)", "10001", "你好"),
    (0, 0, 1, 1, (2024, 2, 10, 8, 0, 0, 7), "10001", "李四(13900139000);王五(13700137000)", "明天见\r\n第二行"),
    (1, 0, 2, 0, (2024, 3, 15, 23, 59, 59, 6), "10001", "13600136000", "草稿"),
]


def main():
    folder = sys.argv[1]
    short = len(sys.argv) > 2 and sys.argv[2] == "short"
    os.makedirs(folder, exist_ok=True)
    index = struct.pack("<II", len(MESSAGES), 3)
    for kind, state, ident, trash, t, sender, receivers, text in MESSAGES:
        index += RECORD.pack(kind, state, ident, trash, 0, *t)
        body = "FROM:" + sender + "\r\nTO:" + receivers + "\r\nTXT:" + text
        with open(os.path.join(folder, "%08u.TXT" % ident), "wb") as f:
            f.write(body.encode("gbk"))
    if short:
        index = index[: 8 + 24 * 2 + 10]
    with open(os.path.join(folder, "ShortMsg.DAT"), "wb") as f:
        f.write(index)


if __name__ == "__main__":
    main()

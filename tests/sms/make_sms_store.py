#!/usr/bin/env python3
"""Writes an SMS store from the documented layouts, independently of the program's writer:
ShortMsg.DAT (u32 count, u32 next id, 24-byte records: u32 kind, i32 state, u32 id, u8 trash,
u8 reserved, u16 year and six bytes month..weekday, 2 reserved) and the bodies %08u.TXT in
code page 936 with CR LF line ends.

usage: make_sms_store.py <folder> [short|centre]   (short: the index is cut inside its third record;
centre: 45 incoming messages, the newest unread, then three sent (one scheduled, without a body)
and a draft)"""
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


def centre_messages():
    messages = []
    for i in range(45):
        t = (2024, 1 + i // 28, 1 + i % 28, 9, 0, 0, 1)
        state = 0
        if i == 44:
            t, state = (2024, 5, 6, 12, 34, 56, 1), 3
        messages.append((3, state, i, 0, t, "13800138000", "10001", "message %d " % i + "x" * 50))
    t = (2024, 6, 1, 8, 0, 0, 6)
    messages.append((0, 0, 45, 0, t, "10001", "13800138000;13700137000", "a,b\r\nc"))
    messages.append((0, 4, 46, 0, t, "10001", "13600136000", None))
    messages.append((0, 2, 47, 0, t, "10001", "13600136000", 'say "hi"'))
    messages.append((1, 0, 48, 0, t, "10001", "13600136000", "draft"))
    return messages


def main():
    folder = sys.argv[1]
    variant = sys.argv[2] if len(sys.argv) > 2 else ""
    short = variant == "short"
    messages = centre_messages() if variant == "centre" else MESSAGES
    os.makedirs(folder, exist_ok=True)
    index = struct.pack("<II", len(messages), len(messages))
    for kind, state, ident, trash, t, sender, receivers, text in messages:
        index += RECORD.pack(kind, state, ident, trash, 0, *t)
        if text is None:
            continue
        body = "FROM:" + sender + "\r\nTO:" + receivers + "\r\nTXT:" + text
        with open(os.path.join(folder, "%08u.TXT" % ident), "wb") as f:
            f.write(body.encode("gbk"))
    if short:
        index = index[: 8 + 24 * 2 + 10]
    with open(os.path.join(folder, "ShortMsg.DAT"), "wb") as f:
        f.write(index)


if __name__ == "__main__":
    main()

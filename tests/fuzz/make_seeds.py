#!/usr/bin/env python3
"""Writes the binary seeds of the fuzz corpora from the documented layouts, reusing the tests'
fixture writers. Text seeds are plain files in the corpus folders. The seeds are committed; run
this again after a layout changes.

Usage: make_seeds.py [CORPUS_FOLDER]   (default: corpus/ beside this script)
"""
import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app", "fixtures"))
sys.path.insert(0, os.path.join(HERE, "..", "app", "fixtures", "settings"))
from make_archives import gbk, item, node, raw_node, text, u8, when  # noqa: E402
import make_settings  # noqa: E402


def archive_seeds():
    child = node(b"Child", item(b"Number", b"-12"), item(b"Wide", u8("子 value")), item(b"Other", b"kept"))
    full = node(b"Fuzz", item(b"Number", b"42"), item(b"Unsigned", b"4294967295"), item(b"Flag", b"1"),
                item(b"Byte", b"200"), item(b"Ansi", b"0086 x"), item(b"Wide", u8("中文提示.mp3")),
                item(b"Block", bytes(range(16))), item(b"When", when(2024, 3, 9, 14, 5, 0, 7)), child,
                item(b"zz_future", u8("新 value")))
    ansi = node(b"Fuzz", item(b"Wide", gbk("未知号码")), item(gbk("旧项"), gbk("保留")), item(b"Ansi", b"abc\x00def"))
    past = raw_node(b"Fuzz", 10000, item(b"Number", b"1") + text(b"Wide") + struct.pack(">I", 50) + b"short")
    child_past = node(b"Fuzz", item(b"Number", b"1"), raw_node(b"Child", 5000, item(b"Number", b"5")))
    # The file ends inside a character of a text in a child.
    cut_text = raw_node(b"Fuzz", 10000, item(b"Number", b"1") + raw_node(
        b"Child", 5000, text(b"Wide") + struct.pack(">I", 50) + u8("中文")[:4]))
    return {"full.bin": full, "ansi.bin": ansi, "root_past_end.bin": past, "child_past_parent.bin": child_past,
            "empty_root.bin": node(b"Fuzz"), "cut_text.bin": cut_text}


def settings_seeds():
    record = make_settings.legacy()
    return {"utf8.bin": b"\x00" + make_settings.settings(u8), "ansi.bin": b"\x01" + make_settings.settings(gbk),
            "legacy.bin": b"\x02" + record, "legacy_short.bin": b"\x02" + record[:1400]}


def header(client, session, sequence, command, count=1, index=0):
    return struct.pack(">HIIHHHHI", 2, client, session, sequence, command, count, index, 0)


def counted(data: bytes) -> bytes:
    return struct.pack(">H", len(data)) + data


def packet_seeds():
    # ops (length byte, then one op byte per field), then the datagram
    body = struct.pack(">BHIQ", 1, 2, 3, 4) + counted(b"hello") + counted(gbk("中文"))
    notice = header(777, 0x12345678, 5, 0x1003) + struct.pack(">I", 0xFFFF0000)
    return {"fields.bin": bytes([6, 0, 1, 2, 3, 4, 4]) + header(1, 2, 3, 0x2001) + body,
            "cut_string.bin": bytes([2, 4, 5]) + header(1, 2, 3, 0x1006) + struct.pack(">H", 500) + b"abc",
            "notice.bin": b"\x00" + notice,
            "short.bin": b"\x00" + b"\x00\x02\x00"}


def session_seeds():
    def datagram(flags, data):
        return bytes([flags]) + struct.pack("<H", len(data)) + data

    def server(sequence, command, body=b"", count=1, index=0):
        return header(0, 0, sequence, command, count, index) + body

    notice = server(10, 0x1003, struct.pack(">I", 0xFFFF0000))
    message = server(11, 0x2001, struct.pack(">IB", 9, 1) + b"\x00" * 16 + counted(gbk("通知")))
    whole = bytes(range(256)) * 5
    fragments = b"".join(datagram(1, server(12, 0x2001, whole[i * 1002:(i + 1) * 1002], 2, i)) for i in range(2))
    return {"notice.bin": datagram(1, notice),
            "duplicate.bin": datagram(1, notice) + datagram(1, notice) + datagram(3, notice),
            "message.bin": datagram(1, message),
            "fragments.bin": fragments,
            "fragment_missing.bin": datagram(1, server(13, 0x2001, b"abc", 3, 2)) + datagram(0xF3, b""),
            "foreign.bin": datagram(0, notice)}


def area_data_seeds():
    # A built file: header, area entries, mobile entries, pool.
    pool = b"\xb1\xb1\xbe\xa9\x00" + b"\xc9\xcf\xba\xa3\x00" + b"\xd2\xc6\xb6\xaf\x00"

    def key(digits):
        return (len(digits) << 28) | int(digits)

    areas = [(key("10"), 0), (key("21"), 5)]
    mobiles = [(key("139"), 10 | 0x80000000)]
    entries = b"".join(struct.pack("<II", k, r) for k, r in areas + mobiles)
    content = entries + pool
    size = 40 + len(content)
    head = b"LNLOCDAT" + struct.pack("<IIIIII", 1, size, zlib.crc32(content), len(areas), len(mobiles), len(pool))
    built = head + b"\x00" * 8 + content
    # mode 0: a file of at most 255 bytes, then digits to look up
    lookups = b"\x02\x01\x00" + b"\x07\x01\x03\x09\x01\x02\x03\x04"
    return {"file.bin": b"\x00" + bytes([len(built)]) + built + lookups,
            "entries.bin": b"\x02" + b"\x01\x01\x00Beijing\x00" + b"\x02\x07\x05\x05Shenzhen\x00" +
                           b"\x42\x01\x03\x09Mobile\x00" + b"\xc6\x01\x03\x09\x09Range\x00",
            "overlap.bin": b"\x02" + b"\x00\x01A\x00" + b"\x01\x01\x02B\x00"}


def caller_id_seeds():
    def case(flags, month, day, callid, name=b""):
        return bytes([flags, month, day]) + callid.ljust(64, b"\x00") + name.ljust(32, b"\x00")

    return {"plain.bin": case(3, 2, 5, b"030415165551234", b"Alice"),
            "december.bin": case(3, 0, 5, b"12312359" + b"5551234", gbk("张三")),
            "full_buffers.bin": case(3, 5, 5, b"0101010" + b"9" * 57, b"N" * 32),
            "no_number.bin": case(1, 1, 1, b"01010101"),
            "upload.bin": case(7, 3, 3, b"01020304p12a") + b"\x0e\x00\x00\x00\x00\x01\x01\x00\x00\x00"}


def buffers_seeds():
    ring = b"\x00" + struct.pack("<H", 16) + b"\x00\x05hello" + b"\x01\x34\x12\x00\x00" + b"\x02text\x00" + \
        b"\x05\x20" + b"\x03\x04" + b"\x06" + b"\x0c" + b"\x07"
    linear = b"\x01\x04" + b"\x00\x05hello" + b"\x02\x03abc" + b"\x05" + b"\x06ll\x00" + b"\x07" + b"\x87\x00\x01" + \
        b"\x0c" + b"\x03\x02"
    return {"ring.bin": ring, "linear.bin": linear}


def ddelite_seeds():
    def le16(v):
        return struct.pack("<H", v)

    return {"hello.bin": b"\x01\x01" + le16(6) + le16(6) + b"LindroSystem"[:6] + b"System",
            "execute.bin": b"\x04\x01" + le16(4) + struct.pack("<II", 7, 1) + b"item" + b"[Dial(5551234)]",
            "request.bin": b"\x04\x03" + le16(0) + struct.pack("<II", 8, 1),
            "reply.bin": b"\x05\x01\x00\x00" + struct.pack("<I", 7) + b"data",
            "accept.bin": b"\x02", "refuse.bin": b"\x03"}


def local_command_seeds():
    return {"bring_to_front.bin": struct.pack("<i", 1234), "shutdown.bin": struct.pack("<i", 2234),
            "stop.bin": struct.pack("<i", 6234), "short.bin": b"\xd2\x04", "long.bin": struct.pack("<i", 1234) + b"x" * 8}


def main() -> int:
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    seeds = {"archive": archive_seeds(), "settings": settings_seeds(), "netmoor_packet": packet_seeds(),
             "netmoor_session": session_seeds(), "area_data": area_data_seeds(), "caller_id": caller_id_seeds(),
             "quick_buffers": buffers_seeds(), "ddelite_wire": ddelite_seeds(), "local_command": local_command_seeds()}
    for harness, files in seeds.items():
        os.makedirs(os.path.join(folder, harness), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, harness, name), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes category files byte by byte from their layouts, without the program's code.

Old category file: u32 count, u32 next id (little-endian), then 568-byte records; texts in code
page 936. Archives use the helpers of tests/app/fixtures/make_archives.py.

Usage: make_class_files.py OUTPUT_FOLDER
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "fixtures"))
from make_archives import gbk, item, node, u8  # noqa: E402

# id, parent, layer count, ring id, record-note id, deleted, name, ring, use default SMS, SMS,
# use default leave-word, leave-word, use default ring, enable add sub, 3 unused bytes
RECORD = struct.Struct("<iiIIIB32s128sB126sB254sBB3s")
assert RECORD.size == 568


def record(cid, parent=0, layer=1, ring_id=0, note_id=0, deleted=0, name=b"", ring=b"", def_sms=1, sms=b"",
           def_lword=1, lword=b"", def_ring=1, add_sub=1):
    return RECORD.pack(cid, parent, layer, ring_id, note_id, deleted, name, ring, def_sms, sms, def_lword, lword,
                       def_ring, add_sub, b"\0\0\0")


def old_class_file():
    long_name = gbk("一二三四五六七八九十甲乙丙丁戊己")  # 32 bytes, no NUL
    assert len(long_name) == 32
    records = [
        record(0, parent=5, layer=0, name=gbk("名片")),                 # the root: parent -1
        record(2, name=b"VIP"),                                        # virtual: skipped
        record(5, name=gbk("同事"), ring=b"ring5.wav", def_ring=0, ring_id=7, note_id=8),
        record(9, parent=9, name=gbk("自己"), def_sms=0, sms=b"sms9.wav"),  # a self-parent: 0
        record(-5, name=b"Negative"),                                  # negative: skipped
        record(1030, deleted=1, name=gbk("旧类")),                     # deleted: its cards to the Trash
        record(4, name=b"Search"),                                     # virtual: skipped
        record(1031, parent=1030, layer=2, name=long_name, def_lword=0, lword=gbk("留言.wav"), add_sub=0),
    ]
    # The count promises twelve records; eight are present, then half of another.
    return struct.pack("<II", 12, 2000) + b"".join(records) + records[2][:300]


def class_node(index, cid, parent, name, layer=b"1", ring_id=b"0", note_id=b"0", deleted=b"0", ring=b"",
               def_sms=b"1", sms=b"", def_lword=b"1", lword=b"", def_ring=b"1", add_sub=b"1", extra=()):
    """A category node exactly as the program writes it: every item, in the program's order."""
    items = [item(b"classid", cid), item(b"cc_parentclassid", parent), item(b"cc_layercount", layer),
             item(b"cc_ringid", ring_id), item(b"cc_recnoteid", note_id), item(b"cc_deleteflag", deleted),
             item(b"cc_classname", name), item(b"cc_ringmusic", ring), item(b"cc_usedefsms", def_sms),
             item(b"cc_smsmusic", sms), item(b"cc_usedeflword", def_lword), item(b"cc_lwordmusic", lword),
             item(b"cc_usedefring", def_ring), item(b"cc_enableaddsub", add_sub)]
    items += [item(k, v) for k, v in extra]
    return node(str(index).encode(), *items)


def root(next_id, *classes, extra_root=()):
    return node(b"CardClass", item(b"MajorVersion", b"1"), item(b"MinorVersion", b"0"), item(b"NextId", next_id),
                *extra_root, node(b"cardclass", *classes))


def well_formed(enc):
    """What the program writes for these categories: loading and saving gives the same bytes."""
    return root(
        b"1026",
        class_node(0, b"0", b"4294967295", enc("名片"), layer=b"0"),
        class_node(1, b"5", b"0", enc("同事"), ring=enc("铃声.wav"), def_ring=b"0", ring_id=b"3", note_id=b"4"),
        class_node(2, b"1024", b"5", b"Zeta", layer=b"2", deleted=b"1", def_sms=b"0", sms=b"s.wav",
                   extra=((b"aa_later", b"1"), (b"zz_future", enc("保留")))),
        class_node(3, b"4294967291", b"2147483648", enc("导入"), add_sub=b"0"),
    )


def loose_utf8():
    """Nodes the loader must correct; never written this way by the program."""
    return root(
        b"2000",
        node(b"0", item(b"classid", b"0"), item(b"cc_parentclassid", b"8"), item(b"cc_classname", u8("名片"))),
        node(b"1", item(b"classid", b"3"), item(b"cc_classname", b"Black List")),
        node(b"2", item(b"classid", b"1500"), item(b"cc_parentclassid", b"1500"), item(b"cc_classname", b"Self"),
             item(b"zz_extra", u8("额外")), item(b"aa_extra", b"a")),
        node(b"3", item(b"classid", b"1501"), item(b"cc_classname", b"Defaults")),
        node(b"5", item(b"classid", b"1502"), item(b"cc_classname", b"AfterGap")),
        extra_root=(item(b"rootextra", b"dropped"),),
    )


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {
        "old_classes.dat": old_class_file(),
        "loose_utf8.dat": loose_utf8(),
        "well_formed_utf8.dat": well_formed(u8),
        "well_formed_ansi.dat": well_formed(gbk),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())

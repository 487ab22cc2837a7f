#!/usr/bin/env python3
"""Writes the data files of the stores that read wide texts, each cut short inside one value, as a
file is that a full disk or a broken copy left: byte by byte from the layouts, without the
program's code (the archive helpers of tests/app/fixtures/make_archives.py and the card and
category nodes of tests/contacts). Texts of the ANSI files are in code page 936.

Each file is written whole first, then cut `keep` bytes into the payload of the named item.

Usage: make_cut_files.py OUTPUT_FOLDER
"""
import os
import struct
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app", "fixtures"))
sys.path.insert(0, os.path.join(HERE, "..", "contacts"))
from make_archives import batch_file, batch_target, batch_task, gbk, item, node, u8  # noqa: E402
import make_card_files as cards  # noqa: E402
import make_class_files as classes  # noqa: E402

MEMO = "备注" * 500  # a thousand characters


def cut_inside(data, name, keep):
    """The file up to `keep` bytes into the payload of the last item called `name`."""
    at = data.rindex(struct.pack(">I", len(name)) + name)
    payload = at + 4 + len(name) + 4
    (length,) = struct.unpack(">I", data[payload - 4:payload])
    assert keep < length, "the cut must fall inside the payload"
    return data[:payload + keep]


def card_file(enc):
    return cards.root(b"8", cards.card_node(0, b"7", b"5", enc("王五"),
                                            numbers=(b"13800138000",) + (b"",) * 6,
                                            texts=(b"",) * 11 + (enc(MEMO),), cardtype=b"vip", sms=b"3"))


def class_file(enc):
    return classes.root(b"1025", classes.class_node(0, b"0", b"4294967295", enc("名片"), layer=b"0"),
                        classes.class_node(1, b"1024", b"0", enc("客户"), def_lword=b"0",
                                           lword=enc("/铃声/留言问候.wav")))


def task_file(enc, targets=()):
    return batch_file(enc, [batch_task(0, 5, "客户回访", enc, targets=targets)])


def settings_file(*items):
    return node(b"SysParam", item(b"MajorVersion", b"1"), item(b"MinorVersion", b"0"),
                item(b"sp_skinname", b"Blue"), *items)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    utf8_per_char, gbk_per_char = 3, 2
    target = batch_target(0, 1, 7, "张三丰", b"13800001111", b"undialed", True, "utf-8")
    files = {
        # 400 characters of the memo, then half of the next one.
        "card_memo_utf8.bin": cut_inside(card_file(u8), b"c_memo", 400 * utf8_per_char + 2),
        "card_memo_ansi.bin": cut_inside(card_file(gbk), b"c_memo", 400 * gbk_per_char + 1),
        # "/铃声/留言" and half of 问.
        "class_greeting_utf8.bin": cut_inside(class_file(u8), b"cc_lwordmusic", len(u8("/铃声/留言")) + 1),
        # "/录音/问" and half of 候.
        "task_recording_utf8.bin": cut_inside(task_file("utf-8"), b"t_recording", len(u8("/录音/问")) + 2),
        "task_recording_ansi.bin": cut_inside(task_file("cp936"), b"t_recording", len(gbk("/录音/问")) + 1),
        # "张三" and half of 丰.
        "target_name_utf8.bin": cut_inside(task_file("utf-8", (target,)), b"n_name", len(u8("张三")) + 1),
        # Numbers are no texts: "17000" of 1700000000 is not a time the task began.
        "task_begintime_utf8.bin": cut_inside(task_file("utf-8"), b"t_begintime", 5),
        "settings_note_utf8.bin": cut_inside(
            settings_file(item(b"sp_smsmobile", b"13800138000"), item(b"sp_defshortmsgnote", u8("新短信铃声.wav"))),
            b"sp_defshortmsgnote", len(u8("新短信")) + 1),
        # A password an older version kept in the clear: a part of it is no password.
        "settings_password_utf8.bin": cut_inside(settings_file(item(b"sp_password", b"secret123")), b"sp_password", 6),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())

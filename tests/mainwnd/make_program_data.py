#!/usr/bin/env python3
"""Writes the program's data files from their documented layouts, without the program's code, in
small folders, each with "app" (the program folder) and "data" (the per-user data folder):

  old/          one file of an older version for every section that migrates, whole:
                PhoneRec/PhoneRec.DAT (call log, 3 entries: ids 1, 2, 8), VoiceRec/VoiceRec.DAT
                (1 recording, id 17, with its sound file), Settings.DAT (GBK archive), CardsInfo.DAT
                (GBK archive, cards 3 and 11), CardClass.DAT (GBK archive, categories 0, 5 and
                1024), AutoDialTask.DAT (GBK archive, tasks 5 and 6)

Usage: make_program_data.py OUTPUT_FOLDER
"""
import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
for folder in ("../app/fixtures", "../app/fixtures/settings", "../contacts", "../media"):
    sys.path.insert(0, os.path.join(HERE, folder))

import make_archives as archives  # noqa: E402
import make_call_log as call_log  # noqa: E402
import make_card_files as cards  # noqa: E402
import make_class_files as classes  # noqa: E402
import make_recordings as recordings  # noqa: E402
import make_settings as settings  # noqa: E402


def card_archive(enc):
    return cards.root(
        b"12",
        cards.card_node(0, b"3", b"0", enc("张三"), numbers=(b"13800138000", b"", b"", b"", b"", b"", b"")),
        cards.card_node(1, b"11", b"7", b"Bob", numbers=(b"", b"", b"", b"", b"", b"", b"66668888")),
    )


def class_archive(enc):
    return classes.root(
        b"1026",
        classes.class_node(0, b"0", b"4294967295", enc("名片"), layer=b"0"),
        classes.class_node(1, b"5", b"0", enc("同事")),
        classes.class_node(2, b"1024", b"5", b"Zeta", layer=b"2"),
    )


def task_archive(enc):
    target = archives.batch_target
    return archives.batch_file(enc, [
        archives.batch_task(0, 5, "客户回访", enc, targets=(
            target(0, 1, 7, "张三", b"13800001111", b"dialsucceeded", True, enc),)),
        archives.batch_task(1, 6, "Second", enc, targets=(
            target(0, 1, 0, "", b"01087654321", b"undialed", True, enc),
            target(1, 2, 0, "", b"01087654322", b"undialed", True, enc))),
    ], next_id=b"6")


def old_files():
    gbk = archives.gbk
    rec = recordings.rec(17, date=(2024, 1, 5, 9, 30, 0, 6))
    return {
        "app/PhoneRec/PhoneRec.DAT": call_log.log(9, [call_log.entry(1, b"801"), call_log.entry(2, b"802"),
                                                      call_log.entry(8, b"803")]),
        "app/VoiceRec/VoiceRec.DAT": recordings.lst(18, [rec]),
        "app/VoiceRec/20240105-093000-000017.mp3": b"\xff\xfb\x90\x00" + bytes(100),
        "data/Settings.DAT": settings.settings(gbk),
        "data/CardsInfo.DAT": card_archive(gbk),
        "data/CardClass.DAT": class_archive(gbk),
        "data/AutoDialTask.DAT": task_archive("cp936"),
    }


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    for folder, files in (("old", old_files()),):
        for name, data in files.items():
            path = os.path.join(out, folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the program's data files from their documented layouts, without the program's code, in
three small folders, each with "app" (the program folder) and "data" (the per-user data folder):

  old/          one file of an older version for every section that migrates, whole:
                PhoneRec/PhoneRec.DAT (call log, 3 entries: ids 1, 2, 8), VoiceRec/VoiceRec.DAT
                (1 recording, id 17, with its sound file), Settings.DAT (GBK archive), CardsInfo.DAT
                (GBK archive, cards 3 and 11), CardClass.DAT (GBK archive, categories 0, 5 and
                1024), AutoDialTask.DAT (GBK archive, tasks 5 and 6)
  damaged/      every data file the program rewrites, damaged: the current archives of settings,
                cards, categories and tasks cut inside their second (or a later) node, the call log
                and the recordings cut inside a record, ShortMsg.DAT cut inside its third record,
                Cals.DAT whose count runs past its end, BatchDials.DAT with a cut count, and a whole
                SerTel.DAT
  partial_old/  CardsInfo-v150.dat, the old card file, with a partial third record

Usage: make_program_data.py OUTPUT_FOLDER
"""
import os
import struct
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
for folder in ("../../app/fixtures", "../../app/fixtures/settings", "../../contacts", "../../media", "../../batch"):
    sys.path.insert(0, os.path.join(HERE, folder))

import make_archives as archives  # noqa: E402
import make_business_files as business  # noqa: E402
import make_call_log as call_log  # noqa: E402
import make_card_files as cards  # noqa: E402
import make_class_files as classes  # noqa: E402
import make_recordings as recordings  # noqa: E402
import make_settings as settings  # noqa: E402

SMS = struct.Struct("<IiIBBHBBBBBBxx")
assert SMS.size == 24


def cut_inside(data, marker, occurrence=1):
    """The bytes up to one byte into the given occurrence of marker."""
    at = -1
    for _ in range(occurrence):
        at = data.index(marker, at + 1)
    return data[:at + 1]


def sms_index(count, next_id, records):
    return struct.pack("<II", count, next_id) + b"".join(records)


def sms(kind, state, sid):
    return SMS.pack(kind, state, sid, 0, 0, 2024, 1, 5, 10, 20, 30, 6)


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


def damaged_files():
    u8 = archives.u8
    three = [call_log.entry(1, b"801"), call_log.entry(2, b"802"), call_log.entry(3, b"803")]
    recs = [recordings.rec(1), recordings.rec(2), recordings.rec(3)]
    return {
        # Cut inside the item "st_clearindex" of the second clear entry.
        "data/SettingsU.DAT": cut_inside(settings.settings(u8), b"st_clearindex", 2),
        # Cut inside the second card's name.
        "data/CardsInfoU.DAT": cut_inside(card_archive(u8), b"Bob"),
        # Cut inside the third category's name.
        "data/CardClassU.DAT": cut_inside(class_archive(u8), b"Zeta"),
        # Cut inside the second task's second target.
        "data/BatchDialTaskU.DAT": cut_inside(task_archive("utf-8"), b"01087654322"),
        # Count 5: three whole entries, then 20 bytes of a fourth.
        "data/CallRegister-v150.dat": call_log.log(9, three + [call_log.entry(4, b"804")[:20]], count=5),
        # Count 3: two whole recordings, then 30 bytes of the third; the sound files are there.
        "data/Recording-v150.dat": recordings.lst(9, recs[:2] + [recs[2][:30]], count=3),
        "data/Recording/20240105-093000-000001.mp3": b"\xff\xfb\x90\x00" + bytes(100),
        "data/Recording/20240105-093000-000002.mp3": b"\xff\xfb\x90\x00" + bytes(100),
        # Three records promised, the third cut after 10 bytes.
        "data/ShortMsg/ShortMsg.DAT": sms_index(3, 3, [sms(3, 0, 0), sms(0, 0, 1), sms(1, 0, 2)[:10]]),
        # A count of 5 with three whole reminders.
        "data/Cals/Cals.DAT": struct.pack("<I", 5) + b"".join(business.calendar("会议%d" % i) for i in range(3)),
        # The count itself cut after two bytes.
        "data/BatchDials/BatchDials.DAT": b"\x02\x00",
        # Whole: no copy is kept of it.
        "data/SerTel/SerTel.DAT": struct.pack("<I", 1) + business.sertel("客户服务", "95555", "全天"),
    }


def partial_old_files():
    records = [cards.record(card_id=3, card_type=1, name=b"Ann"), cards.record(card_id=4, card_type=1, name=b"Ben"),
               cards.record(card_id=5, card_type=1, name=b"Cid")]
    return {"data/CardsInfo-v150.dat": struct.pack("<II", 3, 6) + records[0] + records[1] + records[2][:400]}


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    for folder, files in (("old", old_files()), ("damaged", damaged_files()), ("partial_old", partial_old_files())):
        for name, data in files.items():
            path = os.path.join(out, folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())

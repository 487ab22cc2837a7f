#!/usr/bin/env python3
"""Writes card files byte by byte from their layouts, without the program's code.

Old card file: u32 count, u32 next id (little-endian), then 1052-byte records. Archives use the
helpers of tests/app/fixtures/make_archives.py. Texts of the ANSI files are in code page 936.

Usage: make_card_files.py OUTPUT_FOLDER
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "fixtures"))
from make_archives import gbk, item, node, u8  # noqa: E402

RECORD = struct.Struct("<iIBBB21s20s20s21s21s8s17s17s33s12s33s33s33s65s25s65s9s65s9s512sBB")
assert RECORD.size == 1052


def record(class_id=0, card_id=0, flags=0, trash=0, card_type=1, name=b"", numbers=(b"",) * 7,
           texts=(b"",) * 12, sms=0):
    return RECORD.pack(class_id, card_id, flags, trash, card_type, name, *numbers, *texts, sms, 0)


def old_card_file():
    ascii_name = b"ABCDEFGHIJKLMNOPQRSTU"  # 21 bytes, no NUL
    chinese_name = gbk("张三李四王五赵六钱七") + b"A"  # 21 bytes, no NUL
    assert len(ascii_name) == 21 and len(chinese_name) == 21
    records = [
        record(class_id=-1, card_id=0, flags=0x05, card_type=9, name=ascii_name,
               numbers=(b"13800138000", b"", b"010p88", b"", b"", b"", b""),
               texts=(b"msn", b"", b"", b"", b"", gbk("公司"), b"", b"", b"", b"", b"", gbk("备注")), sms=4),
        record(class_id=3, card_id=77, flags=0x13, card_type=1, name=chinese_name,
               numbers=(b"", b"", b"", b"", b"", b"", b"66668888")),
        record(class_id=2, card_id=5, trash=1, card_type=0, name=b"Bob",
               numbers=(b"", b"", b"", b"", b"", b"", b"66668888")),
    ]
    # The count promises five records; three are present, then half of a fourth.
    return struct.pack("<II", 5, 100) + b"".join(records) + records[0][:500]


def card_node(index, cardid, classid, name, numbers=(b"",) * 7, texts=(b"",) * 12, delflag=b"0",
              cardtype=b"normal", sms=b"0", custom=(b"",) * 4, extra=()):
    """A card node exactly as the program writes it: every item, in the program's order."""
    msn, qq, skype, email, homepage, company, position, caddr, cpost, haddr, hpost, memo = texts
    keys = [b"c_mobile1", b"c_mobile2", b"c_officephone1", b"c_officephone2", b"c_internalphone",
            b"c_faxphone", b"c_homephone"]
    items = [item(b"cardid", cardid), item(b"c_classid", classid), item(b"c_delflag", delflag),
             item(b"c_cardtype", cardtype), item(b"c_name", name)]
    items += [item(k, v) for k, v in zip(keys, numbers)]
    items += [item(b"c_msn", msn), item(b"c_qq", qq), item(b"c_skype", skype), item(b"c_email", email),
              item(b"c_homepage", homepage), item(b"c_companyposition", position), item(b"c_company", company),
              item(b"c_companyaddress", caddr), item(b"c_companypostcode", cpost), item(b"c_homeaddress", haddr),
              item(b"c_homepostcode", hpost), item(b"c_memo", memo), item(b"c_smsrecvindex", sms)]
    items += [item(b"c_customvalue%d" % (i + 1), v) for i, v in enumerate(custom)]
    items += [item(k, v) for k, v in extra]
    return node(str(index).encode(), *items)


def root(next_id, *cards, extra_root=()):
    return node(b"Card", item(b"MajorVersion", b"1"), item(b"MinorVersion", b"0"), item(b"NextId", next_id),
                *extra_root, node(b"card", *cards))


def well_formed(enc):
    """What the program writes for these cards: loading and saving gives the same bytes."""
    return root(
        b"12",
        card_node(0, b"3", b"4294967294", enc("张三"),
                  numbers=(b"13800138000", b"", b"0101234P5", b"", b"", b"", b""),
                  texts=(b"msn@x", b"", b"", b"a@b.c", b"", enc("公司"), enc("经理"), b"", b"", b"", b"",
                         enc("第一行\n第二行")),
                  cardtype=b"vip", sms=b"2", custom=(enc("自定义"), b"", b"", b"x"),
                  extra=((b"aa_later", b"1"), (b"zz_future", enc("保留")))),
        card_node(1, b"11", b"7", b"Bob", delflag=b"1", cardtype=b"blacklisted"),
    )


def loose_utf8():
    """Items the loader must interpret; never written this way by the program."""
    return root(
        b"50",
        node(b"0", item(b"cardid", b"3"), item(b"c_classid", b"4294967295"), item(b"c_cardtype", b"2"),
             item(b"c_name", u8("张三")), item(b"c_mobile1", b"138 0013"), item(b"c_officephone1", b" 010p88 "),
             item(b"c_companyposition", u8("经理")), item(b"c_company", u8("公司")),
             item(b"zz_extra", u8("额外")), item(b"aa_extra", b"a")),
        node(b"1", item(b"c_cardtype", b"vip"), item(b"c_name", b"NoId")),
        node(b"2", item(b"cardid", b"0"), item(b"c_cardtype", b"7"), item(b"c_name", b"Seven")),
        node(b"3", item(b"cardid", b"9"), item(b"c_name", b"Missing")),
        node(b"4", item(b"cardid", b"10"), item(b"c_cardtype", b"c_cardtype"), item(b"c_name", b"Word")),
        node(b"6", item(b"cardid", b"99"), item(b"c_name", b"AfterGap")),
        extra_root=(item(b"rootextra", b"dropped"),),
    )


def loose_ansi():
    return root(
        b"20",
        node(b"0", item(b"c_classid", b"4294967295"), item(b"c_cardtype", b"normal"),
             item(b"c_name", gbk("李四")), item(b"c_homephone", b"66668888"), item(gbk("旧项"), gbk("保留"))),
    )


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {
        "old_cards.dat": old_card_file(),
        "loose_utf8.dat": loose_utf8(),
        "loose_ansi.dat": loose_ansi(),
        "well_formed_utf8.dat": well_formed(u8),
        "well_formed_ansi.dat": well_formed(gbk),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())

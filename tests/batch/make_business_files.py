#!/usr/bin/env python3
"""Writes the business assistant's list files with struct, as the Windows program laid them out.

make_business_files.py <kind> <file>
  sertel    two service numbers
  defaults  the eight built-in service numbers
  cals      one reminder with its fired flag set
  short     a count of 5 followed by 3 whole reminders and part of a fourth
"""
import struct
import sys

SERTEL = struct.Struct("<6s32s24s256s34s")
CALENDAR = struct.Struct("<BBBBHBBBB2s32s256s255sB")
assert SERTEL.size == 352 and CALENDAR.size == 556


def sertel(name, number, remark):
    return SERTEL.pack(b"", name.encode("gbk"), number.encode("gbk"), remark.encode("gbk"), b"")


def calendar(title, period=1, weekdays=0, fired=0, delete=0, date=(2024, 3, 5), time=(9, 0),
             content="", tone="Reminder.wav", play=1):
    return CALENDAR.pack(period, weekdays, fired, delete, date[0], date[1], date[2], time[0], time[1],
                         b"", title.encode("gbk"), content.encode("gbk"), tone.encode("gbk"), play)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "sertel":
        rows = [sertel("客户服务", "95555", "全天"), sertel("Taxi", "5551234", "")]
        data = struct.pack("<I", len(rows)) + b"".join(rows)
    elif kind == "defaults":
        names = [("警匪电话", "110", None), ("交通事故", "122", None), ("火警", "119", None),
                 ("急救电话", "120", None), ("信息查询", "114", None),
                 ("中国电信", "10000", "客户服务热线"), ("中国移动", "10086", "客户服务热线"),
                 ("中国联通", "1001", "客户服务热线")]
        data = struct.pack("<I", 8) + b"".join(sertel(n, d, r or n) for n, d, r in names)
    elif kind == "cals":
        data = struct.pack("<I", 1) + calendar("会议", period=2, weekdays=0x41, fired=1, content="三楼")
    elif kind == "short":
        rows = [calendar("one"), calendar("two"), calendar("three"), calendar("four")]
        data = struct.pack("<I", 5) + b"".join(rows)[: 3 * CALENDAR.size + 100]
    else:
        raise SystemExit("unknown kind " + kind)
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()

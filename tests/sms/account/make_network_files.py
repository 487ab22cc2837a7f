#!/usr/bin/env python3
"""Writes the network manager's files from their documented layouts, independently of the C++.

  make_network_files.py advert <out> <json>     "Adinfos.Dat": {"header": text, "count": n,
                                                "records": [record, ...]}
  make_network_files.py schedule <out> <json>   "schedule_sms.dat": {"count": n, "records": [...]}
  make_network_files.py msglist <out> <json>    "msglist.dat": {"count": n, "ids": [...]}

An advert record: id, kind, from, until (seconds since 1970), sortkey, seconds, windows (list of
seconds since midnight, two per window), text, area, path, shown (8 bytes as a list). A
scheduled record: server_id, sender, receiver, flag, send_time, listed_time, local_id, text.
A missing count is the number of records. Texts are bytes given as latin-1 strings.
"""
import json
import struct
import sys

ADVERT = struct.Struct("<8s255sBIIqqIII14I520sI24s")
SCHEDULE = struct.Struct("<IIQQB3sIHHII2052s")
assert ADVERT.size == 904 and SCHEDULE.size == 2096


def text(value):
    return value.encode("latin-1")


def advert_record(r):
    windows = list(r.get("windows", []))
    return ADVERT.pack(bytes(r.get("shown", [0] * 8)), text(r.get("path", "")), r.get("ready", 0), r["id"],
                       r.get("kind", 0), r["from"], r["until"], r.get("sortkey", 0), r.get("seconds", 0),
                       len(windows), *(windows + [0] * (14 - len(windows))), text(r.get("text", "")),
                       r.get("area", 0), b"")


def schedule_record(r):
    return SCHEDULE.pack(r.get("server_id", 0), 0, r.get("sender", 0), r["receiver"], r.get("flag", 0), b"",
                         r.get("send_time", 0), 0, 0, r.get("listed_time", 0), r["local_id"], text(r.get("text", "")))


def main():
    kind, out, spec = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
    if kind == "advert":
        records = spec.get("records", [])
        data = text(spec.get("header", "Lumavex Ad Ver:1.00.00")).ljust(40, b"\0")[:40]
        data += struct.pack("<I", spec.get("count", len(records))) + b"".join(advert_record(r) for r in records)
    elif kind == "schedule":
        records = spec.get("records", [])
        data = struct.pack("<I", spec.get("count", len(records))) + b"".join(schedule_record(r) for r in records)
    elif kind == "msglist":
        ids = spec.get("ids", [])
        data = struct.pack("<I", spec.get("count", len(ids))) + b"".join(struct.pack("<I", i) for i in ids)
    else:
        raise SystemExit("unknown kind " + kind)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()

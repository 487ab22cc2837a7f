#!/usr/bin/env python3
"""Builds the server's message bodies and the records and files the library makes of them, from the
documented layouts, independently of the C++ code.

Input (stdin): JSON list of items; output (stdout): one line per item, "<body hex> <record hex>"
(the body is "-" for items that have none).

  {"kind": "user_info", "client": n, "texts": [16 hex texts], "gender": n}
      body: a successful 0x1006 reply after its status; record: UserInfoRecord (728 bytes)
  {"kind": "smc_info", "left1": n, "services": hex, "left2": n, "granted1": n, "granted2": n}
      body: a 0x1008 reply after its status; record: SmcInfoRecord (576 bytes)
  {"kind": "server_message", "id": n, "type": n, "a": n, "b": n, "c": n, "numbers": [16], "d": n,
   "e": n, "f": n, "text": hex}
      body: 0x2001; record: ServerMessageRecord (628 bytes)
  {"kind": "schedule", "records": [{"id", "sender", "receiver", "flag", "send", "value", "count",
   "listed", "local", "text": hex}, ...]}
      body: a successful 0x1009 reply after its status; record: "schedule_sms.dat"
  {"kind": "msglist", "ids": [...]}                    record: "msglist.dat"
  {"kind": "msgid", "entries": [[id, flag], ...]}      record: "msgid.dat"
"""
import json
import struct
import sys

# (offset, width) of the profile's text fields, in wire order.
USER_FIELDS = [(72, 20), (92, 17), (109, 20), (129, 12), (141, 50), (191, 50), (241, 30), (271, 18),
               (289, 18), (307, 40), (347, 40), (387, 40), (427, 40), (467, 50), (517, 7), (524, 200)]


def string(data):
    return struct.pack(">H", len(data)) + data


def u64(value):
    return struct.pack(">II", value >> 32, value & 0xFFFFFFFF)


def fixed_text(record, offset, width, data):
    data = data[:width - 1]
    record[offset:offset + len(data)] = data


def user_info(item):
    texts = [bytes.fromhex(t) for t in item["texts"]]
    body = b"".join(string(t) for t in texts) + struct.pack(">B", item["gender"])
    record = bytearray(728)
    struct.pack_into("<I", record, 0, item["client"])
    for (offset, width), text in zip(USER_FIELDS, texts):
        fixed_text(record, offset, width, text)
    struct.pack_into("<B", record, 724, item["gender"])
    return body, bytes(record)


def smc_info(item):
    services = bytes.fromhex(item["services"])
    body = (struct.pack(">I", item["left1"]) + string(services) +
            struct.pack(">III", item["left2"], item["granted1"], item["granted2"]))
    record = bytearray(576)
    struct.pack_into("<IIII", record, 48, item["granted1"], item["granted2"], item["left1"], item["left2"])
    fixed_text(record, 64, 512, services)
    return body, bytes(record)


def server_message(item):
    text = bytes.fromhex(item["text"])
    numbers = item["numbers"]
    body = (struct.pack(">IBIIH", item["id"], item["type"], item["a"], item["b"], item["c"]) +
            struct.pack(">16I", *numbers) + struct.pack(">BBI", item["d"], item["e"], item["f"]) + string(text))
    record = bytearray(628)
    sort_key = next((i for i in range(0, 16, 2) if numbers[i] == 0), 0)
    struct.pack_into("<IIIIHBBII16I", record, 0, item["id"], item["type"], item["a"], item["b"], item["c"],
                     item["d"], item["e"], item["f"], sort_key, *numbers)
    fixed_text(record, 92, 536, text)
    return body, bytes(record)


def schedule(item):
    body = struct.pack(">H", len(item["records"]))
    data = struct.pack("<I", len(item["records"]))
    for r in item["records"]:
        text = bytes.fromhex(r["text"])
        body += (struct.pack(">I", r["id"]) + u64(r["sender"]) + u64(r["receiver"]) +
                 struct.pack(">BIHHII", r["flag"], r["send"], r["value"], r["count"], r["listed"], r["local"]) +
                 string(text))
        record = bytearray(2096)
        struct.pack_into("<I", record, 0, r["id"])
        struct.pack_into("<Q", record, 8, r["sender"])
        struct.pack_into("<Q", record, 16, r["receiver"])
        struct.pack_into("<B", record, 24, r["flag"])
        struct.pack_into("<IHHII", record, 28, r["send"], r["value"], r["count"], r["listed"], r["local"])
        fixed_text(record, 44, 2052, text)
        data += bytes(record)
    return body, data


def msglist(item):
    return None, struct.pack("<I%dI" % len(item["ids"]), len(item["ids"]), *item["ids"])


def msgid(item):
    return None, struct.pack("<I", len(item["entries"])) + b"".join(struct.pack("<IB", i, f) for i, f in item["entries"])


KINDS = {"user_info": user_info, "smc_info": smc_info, "server_message": server_message, "schedule": schedule,
         "msglist": msglist, "msgid": msgid}


def main():
    for item in json.load(sys.stdin):
        body, record = KINDS[item["kind"]](item)
        print("%s %s" % (body.hex() if body is not None else "-", record.hex()))


if __name__ == "__main__":
    main()

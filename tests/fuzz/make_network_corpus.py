#!/usr/bin/env python3
"""Writes the seed corpora of the network manager's file harnesses (advert_file, schedule_file,
message_list) with the fixture writer of tests/sms/account. Run from tests/fuzz; the files are
committed."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sms", "account"))
import make_network_files as m  # noqa: E402

HEADER = b"Lumavex Ad Ver:1.00.00".ljust(40, b"\0")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def advert(i, **extra):
    r = {"id": i, "from": 1000, "until": 2000, "area": 21, "sortkey": i << 24, "windows": [0, 600, 3600, 7200]}
    r.update(extra)
    return m.advert_record(r)


two = [advert(1, kind=1, text="12345678http://a/p.gif|http://b/", shown=[1] * 8), advert(2, text="12345678news")]
write("corpus/advert_file/two.dat", HEADER + struct.pack("<I", 2) + b"".join(two))
write("corpus/advert_file/count_too_large.dat", HEADER + struct.pack("<I", 9) + two[0] + two[1][:100])
write("corpus/advert_file/foreign.dat", b"Lumavex Ad Ver:2.00.00".ljust(40, b"\0") + struct.pack("<I", 1) + two[0])
write("corpus/advert_file/empty.dat", HEADER + struct.pack("<I", 0))
write("corpus/advert_file/short.dat", HEADER[:30])
write("corpus/advert_file/bytes_past_records.dat", HEADER + struct.pack("<I", 1) + two[0] + b"tail")

sched = [m.schedule_record({"receiver": 13800138000, "local_id": 7, "text": "hello", "listed_time": 1700000000}),
         m.schedule_record({"receiver": 2112345678, "local_id": 7, "server_id": 5001, "text": "x" * 2051})]
write("corpus/schedule_file/two.dat", struct.pack("<I", 2) + b"".join(sched))
write("corpus/schedule_file/count_too_large.dat", struct.pack("<I", 1000) + sched[0] + sched[1][:9])
write("corpus/schedule_file/empty.dat", struct.pack("<I", 0))
write("corpus/schedule_file/short.dat", b"\x01\x00")

write("corpus/message_list/three.dat", struct.pack("<4I", 3, 1, 2, 70000))
write("corpus/message_list/count_too_large.dat", struct.pack("<3I", 50, 1, 2) + b"\x03")
write("corpus/message_list/empty.dat", struct.pack("<I", 0))
write("corpus/message_list/short.dat", b"\x00")

# The main window's server-message record: the message, then the area code text.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mainwnd"))
import make_server_message as sm  # noqa: E402

write("corpus/server_message/news.bin", sm.message(1, 0, "12345678Hello") + b"755")
write("corpus/server_message/advert.bin", sm.message(2, 1, "12345678http://a/p.gif|http://b/|c") + b"21")
write("corpus/server_message/long_text.bin", sm.message(3, 0, "x" * 536) + b"")
write("corpus/server_message/no_bar.bin", sm.message(4, 1, "12345678C:\\pic.jpg") + b"not a number")
# A bar in the head only: the body has none, so the link is the default one.
write("corpus/server_message/bar_in_head.bin", sm.message(5, 1, "1234|678picture.gif") + b"10")

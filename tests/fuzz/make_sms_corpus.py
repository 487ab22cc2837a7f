#!/usr/bin/env python3
"""Writes the seed corpora of the SMS harnesses (sms_index, sms_body, gateway_record,
smgp_frames) from the documented layouts. Run from tests/fuzz; the files are committed."""
import struct

RECORD = struct.Struct("<IiIBBHBBBBBBxx")  # SmsInfo, 24 bytes


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def gateway_record(fmt, sender, flag, length, text, time):
    """The 282-byte receive record: format at 11, sender at 15, flag at 37, length at 41,
    text at 45, time at 267."""
    b = bytearray(282)
    struct.pack_into("<i", b, 11, fmt)
    b[15:15 + len(sender)] = sender
    struct.pack_into("<ii", b, 37, flag, length)
    b[45:45 + len(text)] = text
    b[267:267 + len(time)] = time
    return bytes(b)


def string(b):
    return struct.pack("<H", len(b)) + b


def frame(payload):
    return struct.pack("<I", len(payload)) + payload


def main():
    records = [RECORD.pack(3, 0, 0, 0, 0, 2024, 1, 5, 10, 20, 30, 6),
               RECORD.pack(0, 1, 1, 1, 0, 2024, 2, 10, 8, 0, 0, 7),
               RECORD.pack(1, 4, 7, 0, 0, 2024, 3, 15, 23, 59, 59, 6)]
    index = struct.pack("<II", 3, 3) + b"".join(records)
    c = "corpus/sms_index/"
    write(c + "three.dat", index)
    write(c + "short.dat", index[:8 + 24 * 2 + 10])
    write(c + "count_too_large.dat", struct.pack("<II", 0xFFFFFFFF, 0xFFFFFFFF) + records[0])
    write(c + "empty.dat", b"")
    # New messages' records past the count: an append whose header was not written.
    appended = [RECORD.pack(3, 3, 8, 0, 0, 2024, 4, 1, 9, 0, 0, 2), RECORD.pack(3, 3, 9, 0, 0, 2024, 4, 1, 9, 1, 0, 2)]
    write(c + "unfinished_append.dat", index + b"".join(appended))
    write(c + "zeros_past_count.dat", index + bytes(RECORD.size))

    c = "corpus/sms_body/"
    write(c + "gbk.txt", "FROM:张三(13800138000)\r\nTO:10001\r\nTXT:你好\r\n第二行".encode("gbk"))
    write(c + "utf8_mark.txt", b"\xef\xbb\xbf" + "FROM:a\r\nTO:b\r\nTXT:smile \U0001F600".encode("utf-8"))
    write(c + "lf_short_lines.txt", b"FROM\nTO\nTX\n\r\n\r")
    write(c + "half_character.txt", b"FROM:\xd5\r\nTO:\xff\xfe\r\nTXT:\x81")

    c = "corpus/gateway_record/"
    write(c + "ucs2.bin", gateway_record(8, b"13800138000", 0, 6, "你好!".encode("utf-16-le"), b"20240102030405"))
    write(c + "gbk.bin", gateway_record(0, b"13900139000", 0, 4, "你好".encode("gbk"), b"20240102030405"))
    gbk = "中文GBK短信".encode("gbk")
    write(c + "format15.bin", gateway_record(15, b"13900139000", 0, len(gbk), gbk, b"20240102030405"))
    write(c + "report.bin", gateway_record(0, b"1", 1, 0, b"", b""))
    write(c + "overlong.bin", gateway_record(8, b"123456789012345678901", 0, 500, b"a" * 222, b"9" * 15))
    write(c + "negative.bin", gateway_record(0, b"1", 0, -1, b"abc", b"2024"))

    c = "corpus/smgp_frames/"
    answer = frame(b"\x82" + struct.pack("<Iii", 1, 1, 99) + string(b"300"))
    deliver = frame(b"\x03" + gateway_record(0, b"1", 0, 2, b"hi", b"20240102030405"))
    write(c + "answer_and_deliver.bin", answer + deliver)
    write(c + "welcome.bin", frame(b"\x81" + struct.pack("<i", 0)))
    write(c + "bad_length.bin", struct.pack("<I", 0x7fffffff) + b"\x82")
    write(c + "truncated.bin", answer[:-2])
    taken = frame(b"\x04" + struct.pack("<I", 1))
    write(c + "taken.bin", taken + frame(b"\x04" + struct.pack("<I", 2) + b"\x00"))


if __name__ == "__main__":
    main()

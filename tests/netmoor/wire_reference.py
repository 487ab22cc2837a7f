#!/usr/bin/env python3
"""Builds server datagrams from the documented layout, independently of the C++ writer.

Input (stdin): JSON list of requests, each
  {"client": int, "session": int, "seq": int, "command": int,
   "body": [["byte", n] | ["u16", n] | ["u32", n] | ["u64", n] | ["str", "hex bytes"] | ["raw", "hex"] |
            ["text", "text", "codec"]]}
  or {"ack": true, "client": .., "session": .., "seq": .., "index": ..}
Output (stdout): for each request one line of space-separated hex datagrams, in sending order.
"""
import json
import struct
import sys

HEADER = struct.Struct(">HIIHHHHI")  # version, client, session, seq, command, count, index, reserved
MAX_DATAGRAM = 1024
MAX_BODY = MAX_DATAGRAM - HEADER.size


def field_codec(args):
    return args[0] if args else "cp1252"


def body_bytes(fields):
    out = bytearray()
    for kind, value, *kind_args in fields:
        if kind == "byte":
            out += struct.pack(">B", value)
        elif kind == "u16":
            out += struct.pack(">H", value)
        elif kind == "u32":
            out += struct.pack(">I", value)
        elif kind == "u64":
            out += struct.pack(">II", value >> 32, value & 0xFFFFFFFF)
        elif kind == "str":
            text = bytes.fromhex(value)[:0xFFFF]
            out += struct.pack(">H", len(text)) + text
        elif kind == "text":  # ["text", text, codec]
            text = value.encode(field_codec(kind_args))[:0xFFFF]
            out += struct.pack(">H", len(text)) + text
        elif kind == "raw":
            out += bytes.fromhex(value)
        else:
            raise SystemExit("unknown field kind " + kind)
    return bytes(out)


def datagrams(req):
    if req.get("ack"):
        return [HEADER.pack(2, req["client"], req["session"], req["seq"], 1, 1, req["index"], 0)]
    body = body_bytes(req.get("body", []))
    pieces = [body[i:i + MAX_BODY] for i in range(0, len(body), MAX_BODY)] or [b""]
    count = len(pieces)
    return [HEADER.pack(2, req["client"], req["session"], req["seq"], req["command"], count, index, 0) + piece
            for index, piece in enumerate(pieces)]


def main():
    for req in json.load(sys.stdin):
        print(" ".join(d.hex() for d in datagrams(req)))


if __name__ == "__main__":
    main()

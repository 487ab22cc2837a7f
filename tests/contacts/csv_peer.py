#!/usr/bin/env python3
"""The independent CSV peer of the stream tests: python3's csv module.

Records travel as lines of hex-encoded UTF-8 fields separated by spaces ("-" for an empty field).
  csv_peer.py write FILE ENCODING QUOTING LINETERMINATOR FINAL   (records on stdin)
      QUOTING: minimal or all; LINETERMINATOR: crlf or lf; FINAL: 1 keeps the last line end.
      ENCODING: a codec name, with "+mark" to start the text with a byte-order mark in it
      (utf-16-be+mark: big-endian with its mark).
  csv_peer.py read FILE ENCODING                                 (records on stdout)
"""
import csv
import io
import sys


def decode(line):
    return [bytes.fromhex(f).decode("utf-8") if f != "-" else "" for f in line.split(" ")]


def encode(record):
    return " ".join(f.encode("utf-8").hex() if f else "-" for f in record)


def main():
    mode, path, encoding = sys.argv[1], sys.argv[2], sys.argv[3]
    if mode == "write":
        quoting = csv.QUOTE_ALL if sys.argv[4] == "all" else csv.QUOTE_MINIMAL
        terminator = "\r\n" if sys.argv[5] == "crlf" else "\n"
        records = [decode(line) for line in sys.stdin.read().split("\n") if line]
        text = io.StringIO(newline="")
        csv.writer(text, quoting=quoting, lineterminator=terminator).writerows(records)
        body = text.getvalue()
        if sys.argv[6] != "1" and body.endswith(terminator):
            body = body[: -len(terminator)]
        if encoding.endswith("+mark"):
            encoding = encoding[: -len("+mark")]
            body = "\ufeff" + body
        with open(path, "wb") as out:
            out.write(body.encode(encoding))
    else:
        with open(path, encoding=encoding, newline="") as f:
            for record in csv.reader(f):
                print(encode(record))


main()

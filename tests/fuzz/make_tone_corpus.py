#!/usr/bin/env python3
"""Writes the seed corpora of the tone-list harnesses: corpus/sysdef_music and
corpus/imported_music. The first byte of each seed picks the code page (0: 936, 1: 950, 2: 1252)."""
import os

here = os.path.dirname(os.path.abspath(__file__))

SYSDEF = {
    "shipped": (2, b"9 Ringin.WAV\r\n3 Dial.wav\r\n3 Reminder.wav\r\n9 GreetingCN.mp3\r\n"),
    "shipped_utf8_names": (2, "\ufeff9 Ringin.WAV\r\n3 Dial.wav\r\n3 Reminder.wav\r\n9 中文提示.mp3\r\n"
                              "6 GreetingEN.mp3\r\n1 短信提示音.WAV\r\n".encode("utf-8")),
    "gbk_name": (0, "12 Ringin.WAV\t3 中文提示.mp3\n".encode("cp936")),
    "big5_name": (1, "5 鈴聲.wav 7 x.wav".encode("cp950")),
    "stops_at_word": (2, b"1 a.wav end 2 b.wav"),
    "signs_and_overflow": (2, b"-3 a.wav +4 b.wav 99999999999 c.wav"),
    "utf8_mark": (2, b"\xef\xbb\xbf4 \xe6\xad\x8c.wav"),
    "length_only": (2, b"  12  "),
}
IMPORTED = {
    "crlf_and_lf": (2, b"song.mp3\r\nSONG.MP3\nlast.wav"),
    "gbk": (0, "歌曲.mp3\r\n铃声.wav\r\n".encode("cp936")),
    "unsafe": (2, b"../x.mp3\r\na/b.mp3\r\na\\b.mp3\r\n.\r\n..\r\n\r\nok.mp3\r\n"),
    "utf8": (2, b"\xef\xbb\xbf\xe9\x93\x83\xe5\xa3\xb0.mp3\r\ncaf\xc3\xa9.mp3\r\n"),
    # A name that, written in code page 1252, begins like the UTF-8 mark.
    "mark_like_ansi": (2, b"\xef\xbb\xbf" + "\u00ef\u00bb\u00bfx.mp3\r\n".encode("utf-8")),
    "bad_gbk": (0, b"\x81\r\n\xfe\xff.mp3\r\n"),
}

for folder, seeds in (("sysdef_music", SYSDEF), ("imported_music", IMPORTED)):
    out = os.path.join(here, "corpus", folder)
    os.makedirs(out, exist_ok=True)
    for name, (page, data) in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([page]) + data)

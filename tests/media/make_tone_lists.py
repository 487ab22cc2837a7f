#!/usr/bin/env python3
"""Writes the tone-list fixtures, encoded as the Windows program wrote them.

make_tone_lists.py <folder>: one sub-folder per code page (cp936, cp1252), each holding a
SysDefMusic.ini and an ImportedMusic.ini.
"""
import os
import sys

out = sys.argv[1]

# Pairs of a length and a name, any white space between; reading stops at "end", which is no
# number. The names are ASCII but for the third.
SYSDEF = {
    "cp936": "12 Ringin.WAV\r\n3\tDial.wav\n\n 7   中文提示.mp3 end 9 Never.wav",
    "cp1252": "12 Ringin.WAV\r\n3\tDial.wav\n\n 7   Café.mp3 end 9 Never.wav",
}
# CR LF and LF lines; a repeat in other letters; names that are no bare file names.
IMPORTED = {
    "cp936": ["歌曲.mp3", "song.mp3", "SONG.MP3", "", "../x.mp3", "a/b.mp3", "a\\b.mp3", ".", "..", "last.wav"],
    "cp1252": ["Chanson été.mp3", "song.mp3", "SONG.MP3", "", "../x.mp3", "a/b.mp3", "a\\b.mp3", ".", "..", "last.wav"],
}

for codec in SYSDEF:
    folder = os.path.join(out, codec)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "SysDefMusic.ini"), "wb") as f:
        f.write(SYSDEF[codec].encode(codec))
    lines = IMPORTED[codec]
    data = b""
    for i, line in enumerate(lines):
        data += line.encode(codec) + (b"\r\n" if i % 2 == 0 else b"\n")
    with open(os.path.join(folder, "ImportedMusic.ini"), "wb") as f:
        f.write(data[:-1] if data.endswith(b"\n") and not data.endswith(b"\r\n") else data)

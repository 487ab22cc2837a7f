#!/usr/bin/env python3
"""Independent tools for the call-record tests.

  parts DIR SECONDS...   writes DIR/p1.mp3 ... with lame: 440 Hz tones of the given lengths as
                         11025 Hz mono 32 kbit/s MP3 (the recorder's format)
  length FILE            decodes FILE with `mpg123 -w` and prints "frames rate" as python3's wave
                         counts the result
  calllog FILE           prints the call-log file as a struct reader of its 60-byte records sees
                         it: "count next_id", then one line per entry
                         "id card_id recording_id type deleted duration number"
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave


def parts(folder, lengths):
    for index, seconds in enumerate(lengths, 1):
        rate = 11025
        frames = bytearray()
        for i in range(int(round(rate * float(seconds)))):
            frames += struct.pack('<h', int(9000 * math.sin(2 * math.pi * 440 * i / rate)))
        wav = os.path.join(folder, 'p%d.wav' % index)
        with wave.open(wav, 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(bytes(frames))
        subprocess.run(['lame', '--quiet', '-b', '32', '-m', 'm', wav, os.path.join(folder, 'p%d.mp3' % index)],
                       check=True)
        os.remove(wav)


def length(path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'decoded.wav')
        subprocess.run(['mpg123', '-q', '-w', out, path], check=True)
        with wave.open(out) as w:
            print(w.getnframes(), w.getframerate())


ENTRY = struct.Struct('<IiiBB8sBB30s2sH2s')


def calllog(path):
    data = open(path, 'rb').read()
    count, next_id = struct.unpack_from('<II', data, 0)
    print(count, next_id)
    for n in range(count):
        (entry_id, card_id, recording_id, kind, _r13, _time, _r22, deleted, number, _r54, duration,
         _r58) = ENTRY.unpack_from(data, 8 + n * ENTRY.size)
        text = number.split(b'\0', 1)[0].decode('ascii', 'replace') or '-'
        print(entry_id, card_id, recording_id, kind, deleted, duration, text)


if __name__ == '__main__':
    assert ENTRY.size == 60
    command = sys.argv[1]
    if command == 'parts':
        parts(sys.argv[2], sys.argv[3:])
    elif command == 'length':
        length(sys.argv[2])
    elif command == 'calllog':
        calllog(sys.argv[2])
    else:
        sys.exit('unknown command ' + command)

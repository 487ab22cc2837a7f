#!/usr/bin/env python3
"""Sound fixtures made by independent tools (python3's wave, lame), and their reference lengths.

  make DIR        writes the fixture files into DIR
  tone OUT RATE CHANNELS SECONDS   writes a 440 Hz tone as 16-bit WAV
  frames FILE     decodes FILE with `lame --decode` and prints "frames rate channels" of the result
  wav FILE        prints "frames rate channels sampwidth" as python3's wave reads FILE
  lame24 WAV OUT  encodes WAV as 24 kbit/s mono MP3 with lame
  check FILE      prints 0 when `mpg123 -t` decodes FILE without an error or warning, else 1
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave


def tone(path, rate, channels, seconds, freq=440.0):
    n = int(round(rate * seconds))
    frames = bytearray()
    for i in range(n):
        v = int(12000 * math.sin(2 * math.pi * freq * i / rate))
        frames += struct.pack('<h', v) * channels
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def lame(*args):
    subprocess.run(['lame', '--quiet', *args], check=True)


def make(folder):
    j = lambda name: os.path.join(folder, name)
    tone(j('tone11k.wav'), 11025, 1, 2.0)
    tone(j('tone44s.wav'), 44100, 2, 2.0)
    lame('-b', '32', '-m', 'm', j('tone11k.wav'), j('cbr11k.mp3'))
    lame('-b', '128', j('tone44s.wav'), j('stereo44.mp3'))
    lame('-V', '5', j('tone44s.wav'), j('vbr_xing.mp3'))
    lame('-V', '5', '-t', j('tone44s.wav'), j('vbr_noxing.mp3'))
    shutil.copyfile(j('tone11k.wav'), j('wav_named.mp3'))
    data = open(j('cbr11k.mp3'), 'rb').read()
    # 100 bytes short of the end: inside the last frame (frames here are 208 or 209 bytes).
    open(j('cut.mp3'), 'wb').write(data[:-100])
    open(j('text.mp3'), 'w').write('This is a text file, not sound.\n' * 40)


def frames(path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'decoded.wav')
        subprocess.run(['lame', '--quiet', '--decode', path, out], check=True)
        with wave.open(out) as w:
            print(w.getnframes(), w.getframerate(), w.getnchannels())


def check(path):
    run = subprocess.run(['mpg123', '-t', path], capture_output=True, text=True)
    complaint = any(w in run.stderr.lower() for w in ('error', 'warning', 'illegal', 'big_values'))
    print(0 if run.returncode == 0 and not complaint else 1)
    if complaint:
        sys.stderr.write(run.stderr)


def wav(path):
    with wave.open(path) as w:
        print(w.getnframes(), w.getframerate(), w.getnchannels(), w.getsampwidth())


if __name__ == '__main__':
    command = sys.argv[1]
    if command == 'make':
        make(sys.argv[2])
    elif command == 'tone':
        tone(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
    elif command == 'frames':
        frames(sys.argv[2])
    elif command == 'wav':
        wav(sys.argv[2])
    elif command == 'lame24':
        lame('-b', '24', '-m', 'm', sys.argv[2], sys.argv[3])
    elif command == 'check':
        check(sys.argv[2])
    else:
        sys.exit('unknown command ' + command)

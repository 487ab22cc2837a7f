#!/usr/bin/env python3
"""Makes the seed corpora of the sound-file and MP3-frame harnesses (run from anywhere; needs lame).

The MP3 seeds come from lame; the tags around them, the WAV and the odd files from struct."""
import math
import os
import struct
import subprocess
import tempfile
import wave

here = os.path.dirname(os.path.abspath(__file__))
sound = os.path.join(here, 'corpus', 'sound_file')
frames = os.path.join(here, 'corpus', 'mp3_frames')
os.makedirs(sound, exist_ok=True)
os.makedirs(frames, exist_ok=True)


def tone_wav(path, rate, channels, seconds):
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        n = int(rate * seconds)
        w.writeframes(b''.join(struct.pack('<h', int(9000 * math.sin(i / 5))) * channels for i in range(n)))


def lame(wav, *args):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'out.mp3')
        subprocess.run(['lame', '--quiet', *args, wav, out], check=True)
        return open(out, 'rb').read()


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def put(name, data, *folders):
    for folder in folders:
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


with tempfile.TemporaryDirectory() as tmp:
    mono = os.path.join(tmp, 'mono.wav')
    stereo = os.path.join(tmp, 'stereo.wav')
    tone_wav(mono, 11025, 1, 0.25)
    tone_wav(stereo, 44100, 2, 0.1)
    cbr = lame(mono, '-b', '32', '-m', 'm')
    put('cbr11k.mp3', cbr, sound, frames)
    put('noxing.mp3', lame(mono, '-b', '32', '-m', 'm', '-t'), sound, frames)
    put('vbr44.mp3', lame(stereo, '-V', '5'), sound, frames)
    put('cut.mp3', cbr[:-77], sound, frames)
    id3v2 = b'ID3' + bytes([3, 0, 0]) + syncsafe(20) + b'TIT2' + struct.pack('>I', 6) + b'\0\0' + b'\0title' + b'\0' * 4
    ape_items = struct.pack('<II', 5, 0) + b'Title\0' + b'hello'
    ape_footer = b'APETAGEX' + struct.pack('<IIII', 2000, len(ape_items) + 32, 1, 0) + b'\0' * 8
    id3v1 = b'TAG' + b'title'.ljust(30, b'\0') + b'\0' * 30 + b'\0' * 30 + b'2024' + b'\0' * 30 + b'\xff'
    put('tagged.mp3', id3v2 + cbr + ape_items + ape_footer + id3v1, sound, frames)
    put('tone.wav', open(mono, 'rb').read()[:600], sound)
    put('text.txt', b'plain words, not sound\n' * 4, sound, frames)
    put('empty', b'', sound, frames)

#!/usr/bin/env python3
"""Writes test sounds with python3's wave module: make_sounds.py <path> <milliseconds> [rate].

A mono 16-bit WAV of a quiet 440 Hz tone whose length is exactly the milliseconds given (the
frame count is rate x milliseconds / 1000, so pick a rate that divides evenly)."""
import math
import struct
import sys
import wave


def main():
    path, ms = sys.argv[1], int(sys.argv[2])
    rate = int(sys.argv[3]) if len(sys.argv) > 3 else 8000
    frames = rate * ms // 1000
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(2 * math.pi * 440 * i / rate)))
                                 for i in range(frames)))


if __name__ == "__main__":
    main()

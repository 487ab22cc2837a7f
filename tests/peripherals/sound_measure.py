"""Measures a sound file as lame decodes it: seconds, RMS and the frequency its zero crossings
give (printed as three integers: milliseconds, RMS, hertz)."""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave


def measure(path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'decoded.wav')
        subprocess.run(['lame', '--quiet', '--decode', path, out], check=True)
        with wave.open(out) as w:
            rate, channels, frames = w.getframerate(), w.getnchannels(), w.getnframes()
            data = w.readframes(frames)
    samples = struct.unpack('<%dh' % (len(data) // 2), data)[::channels]
    if not samples:
        return 0, 0, 0
    rms = math.sqrt(sum(s * s for s in samples) / len(samples))
    crossings = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
    seconds = len(samples) / rate
    return round(seconds * 1000), round(rms), round(crossings / 2 / seconds) if rms > 100 else 0


if __name__ == '__main__':
    print(*measure(sys.argv[1]))

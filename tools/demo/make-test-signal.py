"""Writes a short stereo test signal (a plucked-string-like tone sequence over
a slow level sweep) as 24-bit WAV at 48 kHz: make-test-signal.py OUT.wav"""
import math
import struct
import sys
import wave

RATE = 48000


def tone(freq, seconds, level):
    n = int(seconds * RATE)
    for i in range(n):
        t = i / RATE
        env = math.exp(-3.0 * t)
        yield level * env * (math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t))


def main(path):
    samples = []
    notes = [82.41, 110.0, 146.83, 196.0, 246.94, 329.63]
    for k, f in enumerate(notes * 2):
        samples.extend(tone(f, 0.5, 0.1 + 0.07 * k))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(3)
        w.setframerate(RATE)
        frames = bytearray()
        for s in samples:
            v = max(-1.0, min(1.0, s))
            b = struct.pack("<i", int(v * 8388607))[:3]
            frames += b + b
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main(sys.argv[1])

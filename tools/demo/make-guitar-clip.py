"""Makes the demo's guitar clip: a short riff written here as MIDI and played
by fluidsynth's General MIDI clean electric guitar, mono 16-bit at 48 kHz.

    /usr/bin/python3 tools/demo/make-guitar-clip.py tools/demo/guitar-clip.wav

Needs fluidsynth and fluid-soundfont-gm. The clip is committed; run this only
to remake it."""
import os
import struct
import subprocess
import sys
import tempfile
import wave

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
TICKS = 480  # per quarter note
TEMPO_US = 500000  # 120 bpm
CLEAN_GUITAR = 27  # General MIDI "Electric Guitar (clean)", zero-based


def var_len(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def riff():
    """(start tick, duration ticks, note, velocity): a palm-muted E riff, a
    power-chord figure, and an open chord left to ring."""
    notes = []
    t = 0
    for bar in range(1):
        for step, note in enumerate([40, 40, 43, 40, 45, 40, 47, 45]):
            notes.append((t + step * 240, 200, note, 100 if step % 2 == 0 else 80))
        t += 8 * 240
    for root in (40, 45):
        for k in range(4):
            for n in (root, root + 7, root + 12):
                notes.append((t + k * 240, 220, n, 105))
        t += 4 * 240
    for n in (40, 47, 52, 56, 59, 64):  # open E major, strummed
        notes.append((t + (n - 40) * 4, 4 * TICKS, n, 95))
    return notes


def midi_file(notes):
    events = []
    for start, dur, note, vel in notes:
        events.append((start, bytes([0x90, note, vel])))
        events.append((start + dur, bytes([0x80, note, 0])))
    events.sort(key=lambda e: (e[0], e[1][0] == 0x90))
    track = bytearray()
    track += var_len(0) + bytes([0xFF, 0x51, 0x03]) + TEMPO_US.to_bytes(3, "big")
    track += var_len(0) + bytes([0xC0, CLEAN_GUITAR])
    last = 0
    for tick, data in events:
        track += var_len(tick - last) + data
        last = tick
    track += var_len(TICKS) + bytes([0xFF, 0x2F, 0x00])
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def main(out_path):
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "riff.mid")
        stereo = os.path.join(tmp, "riff.wav")
        with open(mid, "wb") as f:
            f.write(midi_file(riff()))
        subprocess.run(["fluidsynth", "-ni", "-g", "0.8", "-r", "48000", "-F", stereo, SOUNDFONT, mid],
                       check=True, stdout=subprocess.DEVNULL)
        with wave.open(stereo, "rb") as w:
            frames = w.readframes(w.getnframes())
            width = w.getsampwidth()
        assert width == 2
        samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
        mono = [(samples[i] + samples[i + 1]) // 2 for i in range(0, len(samples), 2)]
        # Trim the silent tail, keep half a second of release.
        end = len(mono)
        while end > 0 and abs(mono[end - 1]) < 30:
            end -= 1
        mono = mono[: min(len(mono), end + 24000)]
        peak = max(1, max(abs(s) for s in mono))
        scale = 0.5 * 32767 / peak  # guitar level: peaks at -6 dBFS
        with wave.open(out_path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(48000)
            w.writeframes(struct.pack("<%dh" % len(mono), *[int(s * scale) for s in mono]))


if __name__ == "__main__":
    main(sys.argv[1])

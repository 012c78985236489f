"""Minimal Standard MIDI File (format 0) writer and seeded riff generators.

Every piece of training material starts here: the riffs, chords and single
notes are generated from a seed, written as .mid and rendered by fluidsynth.
"""
import struct

import numpy as np

TICKS = 480  # ticks per quarter note


def _varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


def write_midi(path, program, notes, tempo_bpm, channel=0):
    """notes: list of (start_beats, length_beats, pitch, velocity)."""
    events = []  # (tick, order, bytes); note-offs sort before note-ons at one tick
    for start, length, pitch, vel in notes:
        on = int(round(start * TICKS))
        off = max(on + 1, int(round((start + length) * TICKS)))
        events.append((on, 1, bytes([0x90 | channel, pitch, vel])))
        events.append((off, 0, bytes([0x80 | channel, pitch, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    usec = int(round(60e6 / tempo_bpm))
    track = bytearray()
    track += _varlen(0) + b"\xff\x51\x03" + usec.to_bytes(3, "big")
    track += _varlen(0) + bytes([0xC0 | channel, program])
    # no reverb or chorus send: we want a dry pickup-like signal
    track += _varlen(0) + bytes([0xB0 | channel, 91, 0])
    track += _varlen(0) + bytes([0xB0 | channel, 93, 0])
    now = 0
    for tick, _, data in events:
        track += _varlen(tick - now) + data
        now = tick
    # two beats of tail so releases are rendered
    track += _varlen(2 * TICKS) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + bytes(track))


MINOR_PENT = [0, 3, 5, 7, 10]
BLUES = [0, 3, 5, 6, 7, 10]
MAJOR = [0, 2, 4, 5, 7, 9, 11]
DORIAN = [0, 2, 3, 5, 7, 9, 10]
SCALES = [MINOR_PENT, BLUES, MAJOR, DORIAN]


def _scale_pitches(root, scale, lo, hi):
    return [p for p in range(lo, hi + 1) if (p - root) % 12 in scale]


def riff(rng, beats, lo, hi):
    """Single-note line: scale walk with 8th/16th rhythms, rests and accents."""
    root = int(rng.integers(0, 12))
    pitches = _scale_pitches(root, SCALES[rng.integers(len(SCALES))], lo, hi)
    idx = int(rng.integers(len(pitches)))
    notes, t = [], 0.0
    while t < beats:
        dur = float(rng.choice([0.25, 0.5, 0.5, 0.75, 1.0]))
        if rng.random() < 0.12:
            t += dur  # rest
            continue
        idx = int(np.clip(idx + rng.integers(-3, 4), 0, len(pitches) - 1))
        legato = float(rng.choice([0.3, 0.6, 0.9, 1.0]))
        vel = int(np.clip(rng.normal(90, 20), 30, 127))
        notes.append((t, dur * legato, pitches[idx], vel))
        t += dur
    return notes


def chords(rng, beats, lo):
    """Strummed power chords and triads, held or rhythmic, strings offset in time."""
    shapes = [[0, 7, 12], [0, 7, 12, 19], [0, 4, 7, 12], [0, 3, 7, 12], [0, 7, 10, 16], [0, 5, 7]]
    notes, t = [], 0.0
    while t < beats:
        root = lo + int(rng.integers(0, 12))
        shape = shapes[rng.integers(len(shapes))]
        dur = float(rng.choice([0.5, 1.0, 2.0, 4.0]))
        hits = 1 if dur >= 2.0 or rng.random() < 0.5 else int(rng.integers(2, 5))
        for h in range(hits):
            start = t + h * dur / hits
            vel = int(np.clip(rng.normal(95, 18), 35, 127))
            strum = float(rng.uniform(0.01, 0.06))  # beats between strings
            down = rng.random() < 0.7
            order = shape if down else shape[::-1]
            for k, iv in enumerate(order):
                notes.append((start + k * strum, dur / hits * 0.95 - k * strum, root + iv, vel))
        t += dur
    return notes


def single_notes(rng, beats, lo, hi):
    """Long plucked notes with their full decay, at varied velocities."""
    notes, t = [], 0.0
    while t < beats:
        dur = float(rng.choice([1.0, 2.0, 3.0, 4.0]))
        vel = int(rng.integers(25, 128))
        notes.append((t, dur, int(rng.integers(lo, hi + 1)), vel))
        t += dur + float(rng.choice([0.0, 0.25, 0.5]))
    return notes

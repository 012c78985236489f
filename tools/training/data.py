"""Builds the training and held-out data from nothing but a seed.

1. Writes MIDI riffs, strummed chords and single notes for several General
   MIDI guitar and bass programs and renders them with fluidsynth.
2. Adds log sweeps and noise bursts for coverage of the whole band.
3. Normalises every clip to guitar level (-6 dBFS peak), cuts the material
   into pieces of a few seconds and gives each piece its own input gain
   (Drive -36..0 dB, Input Adj -12..+12 dB, player level -6..+3 dB) and
   high-pass setting, with 0.5 s gain ramps between pieces as the
   processor's smoothed gains make them, then applies the processor's
   15 kHz low-pass and adjustable high-pass: the result is exactly what the
   network sees in the plug-in.
4. Renders that input through both reference circuits.

Outputs in work/data/: {train,test}_x.npy, {train,test}_{soft,hard}_y.npy
(float32, 48 kHz) and pieces.json describing every piece.
"""
import argparse
import json
import os
import subprocess
import sys

import numpy as np
from scipy import signal
from scipy.io import wavfile

import circuits
import midi

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(HERE, "work")
SF2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
FS = 48000
GUITAR_PEAK_DB = -6.0

# General MIDI programs (0-based). Training and held-out sets share none of
# their riffs and only one program (with other riffs).
TRAIN_PROGRAMS = {"clean_electric": 27, "jazz": 26, "muted": 28, "finger_bass": 33}
TEST_PROGRAMS = {"nylon": 24, "steel": 25, "picked_bass": 34, "clean_electric": 27}
BASS = {"finger_bass", "picked_bass"}


def render_midi(mid, wav):
    subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-F", wav,
                    "-r", str(FS), SF2, mid], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    rate, data = wavfile.read(wav)
    assert rate == FS
    data = data.astype(np.float64)
    if data.ndim == 2:
        data = data.mean(axis=1)
    if data.dtype.kind == "i" or np.abs(data).max() > 2.0:
        data /= 32768.0
    # trim leading and trailing silence
    nz = np.nonzero(np.abs(data) > 1e-4)[0]
    return data[max(0, nz[0] - 480): nz[-1] + 4800] if len(nz) else data


def normalise(x, peak_db=GUITAR_PEAK_DB):
    return x * (10 ** (peak_db / 20) / max(np.abs(x).max(), 1e-9))


def synth_clips(rng, seconds_each):
    """Sweeps and noise bursts: the parts of the band and the transients riffs rarely reach."""
    clips = []
    n = int(seconds_each * FS)
    t = np.arange(n) / FS
    f0, f1 = 20.0, 20000.0
    k = np.log(f1 / f0)
    sweep = np.sin(2 * np.pi * f0 * seconds_each / k * (np.exp(t / seconds_each * k) - 1))
    env = np.minimum(1, np.minimum(t / 0.05, (seconds_each - t) / 0.05))
    clips.append(("sweep_up", sweep * env))
    clips.append(("sweep_down", sweep[::-1] * env))
    bursts = np.zeros(n)
    pos = 0
    while pos < n - FS // 10:
        length = int(rng.uniform(0.05, 0.8) * FS)
        length = min(length, n - pos)
        tt = np.arange(length) / FS
        noise = rng.standard_normal(length)
        lo = rng.uniform(40, 2000)
        hi = min(rng.uniform(lo * 2, 20000), 20000)
        b, a = signal.butter(2, [lo, hi], btype="bandpass", fs=FS)
        burst = signal.lfilter(b, a, noise) * np.exp(-tt / rng.uniform(0.02, 0.4))
        burst *= 10 ** (rng.uniform(-20, 0) / 20) / max(np.abs(burst).max(), 1e-9)
        bursts[pos:pos + length] += burst
        pos += length + int(rng.uniform(0.0, 0.2) * FS)
    clips.append(("noise_bursts", bursts))
    return clips


def make_clips(split, programs, seed, files_per_kind, beats):
    rng = np.random.default_rng(seed)
    out_dir = os.path.join(WORK, "midi", split)
    os.makedirs(out_dir, exist_ok=True)
    clips = []
    for name, program in programs.items():
        lo, hi = (28, 55) if name in BASS else (40, 84)
        for kind in ("riff", "chords", "single"):
            for i in range(files_per_kind):
                tempo = float(rng.uniform(80, 160))
                if kind == "riff":
                    notes = midi.riff(rng, beats, lo, hi)
                elif kind == "chords":
                    notes = midi.chords(rng, beats, lo if name in BASS else 40)
                else:
                    notes = midi.single_notes(rng, beats, lo, hi)
                base = os.path.join(out_dir, f"{name}_{kind}_{i}")
                midi.write_midi(base + ".mid", program, notes, tempo)
                clips.append((f"{name}_{kind}_{i}", render_midi(base + ".mid", base + ".wav")))
    clips += synth_clips(rng, 6.0 if split == "train" else 3.0)
    return [(n, normalise(c)) for n, c in clips]


def build_stream(clips, seed):
    """Concatenates the clips in a seeded order, cuts pieces and applies per-piece
    input gain (ramped like the processor's smoothed gain) and high-pass."""
    rng = np.random.default_rng(seed)
    order = rng.permutation(len(clips))
    dry = np.concatenate([clips[i][1] for i in order])
    names = []
    for i in order:
        names.append((clips[i][0], len(clips[i][1])))
    n = len(dry)
    bounds = [0]
    while bounds[-1] < n:
        bounds.append(min(n, bounds[-1] + int(rng.uniform(1.5, 4.0) * FS)))
    pieces = []
    prev = None
    ramp = FS // 2
    b_lp, a_lp = circuits.first_order("lowpass", 15000.0)
    lp = np.zeros(1)
    hp = np.zeros(1)
    x = np.empty(n)
    for s, e in zip(bounds[:-1], bounds[1:]):
        drive = float(rng.uniform(-36, 0))
        adj = float(np.clip(rng.normal(0, 6), -12, 12))
        player = float(rng.uniform(-6, 3))
        hp_freq = 20.0 if rng.random() < 0.7 else float(np.exp(rng.uniform(np.log(20), np.log(2000))))
        total = 10 ** ((drive + adj + player) / 20)
        g = np.full(e - s, total)
        if prev is not None:  # linear-gain ramp, as the processor's smoothed gain
            m = min(ramp, e - s)
            g[:m] = prev + (total - prev) * (np.arange(1, m + 1) / ramp)
        prev = total
        seg = dry[s:e] * g
        seg, lp = signal.lfilter(b_lp, a_lp, seg, zi=lp)
        b_hp, a_hp = circuits.first_order("highpass", hp_freq)
        seg, hp = signal.lfilter(b_hp, a_hp, seg, zi=hp)
        x[s:e] = seg
        pieces.append(dict(start=s, end=e, drive_db=drive, input_adj_db=adj, player_db=player,
                           hp_hz=hp_freq))
    return dry, x, pieces, names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=1234)
    ap.add_argument("--quick", action="store_true", help="tiny data set for a smoke test")
    args = ap.parse_args()
    out = os.path.join(WORK, "data")
    os.makedirs(out, exist_ok=True)
    files, beats = (1, 8) if args.quick else (2, 40)
    meta = {}
    for split, programs, seed, nfiles in (("train", TRAIN_PROGRAMS, args.seed, files),
                                          ("test", TEST_PROGRAMS, args.seed + 1, 1)):
        clips = make_clips(split, programs, seed, nfiles, beats if split == "train" else beats // 2)
        dry, x, pieces, names = build_stream(clips, seed + 100)
        np.save(os.path.join(out, f"{split}_dry.npy"), dry.astype(np.float32))
        np.save(os.path.join(out, f"{split}_x.npy"), x.astype(np.float32))
        for kind in ("soft", "hard"):
            y = circuits.render(kind, x)
            np.save(os.path.join(out, f"{split}_{kind}_y.npy"), y.astype(np.float32))
        meta[split] = dict(seconds=len(x) / FS, clips=names, pieces=pieces)
        print(f"{split}: {len(x) / FS:.1f} s, {len(clips)} clips, {len(pieces)} pieces",
              flush=True)
    # the reference guitar for loudness and plots: the held-out clean electric clips
    with open(os.path.join(out, "pieces.json"), "w") as f:
        json.dump(meta, f, indent=1)


if __name__ == "__main__":
    sys.exit(main())

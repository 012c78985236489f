"""Measures the shipped model files against their circuits on the held-out set.

- ESR of the model file read back into PyTorch (exact activations),
- ESR of our C++ runner (morvane-lstm, fast activations) on the same input,
  both run continuously over the whole held-out stream from reset,
- ESR per Drive range,
- the chain's loudness with Link on across Drive, circuit and C++ model,
- a plot of a held-out excerpt (input, circuit, model),
- the short stored clips the CI test replays.

Writes results.md and fidelity.png here, work/results.json, and
tests/training/data/{soft,hard}_{in,circuit}.f32.
"""
import argparse
import json
import os
import subprocess
import tempfile

import numpy as np
import torch

import circuits
from model import esr, read_model

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WORK = os.path.join(HERE, "work")
DATA = os.path.join(WORK, "data")
FS = 48000
FILES = {"soft": "MRVSoft.json", "hard": "MRVHard.json"}
DRIVES = (-36, -24, -12, 0)
CLIP = FS // 2
CLIP_SILENCE = 2400  # the clip starts from rest, as the plug-in does after a load


def run_torch(path, x, chunks=64, warmup=4800):
    """The model file read back into PyTorch, over x as parallel chunks; each chunk but the
    first starts warmup samples early, so every output sample sees a running state."""
    net = read_model(path)
    torch.set_num_threads(4)
    n = -(-len(x) // chunks)
    padded = np.concatenate([np.zeros(warmup, np.float32), x, np.zeros(n * chunks - len(x), np.float32)])
    xs = np.stack([padded[i * n: i * n + warmup + n] for i in range(chunks)])
    with torch.no_grad():
        y, _ = net(torch.from_numpy(xs[:, :, None]))
    return y[:, warmup:, 0].numpy().reshape(-1)[:len(x)]


def run_cpp(runner, path, x):
    with tempfile.TemporaryDirectory() as tmp:
        fin, fout = os.path.join(tmp, "in.f32"), os.path.join(tmp, "out.f32")
        np.asarray(x, dtype="<f4").tofile(fin)
        subprocess.run([runner, path, fin, fout], check=True)
        return np.fromfile(fout, dtype="<f4")


def reference_guitar(meta, dry):
    """The held-out clean electric guitar clips (riff, chords, single notes) at guitar level."""
    pos, parts = 0, []
    for name, length in meta["test"]["clips"]:
        if name.startswith("clean_electric"):
            parts.append(dry[pos:pos + length])
        pos += length
    return np.concatenate(parts).astype(np.float64)


def music_mask(meta, n):
    """True on the held-out guitar and bass clips, false on the sweeps and noise bursts."""
    mask = np.zeros(n, bool)
    pos = 0
    for name, length in meta["test"]["clips"]:
        if not name.startswith(("sweep", "noise")):
            mask[pos:pos + length] = True
        pos += length
    return mask


def esr_emph(pred, target, mask):
    pe = pred[1:] - 0.85 * pred[:-1]
    te = target[1:] - 0.85 * target[:-1]
    return esr(pe[mask[1:]], te[mask[1:]])


def chain_model(runner, path, kind, guitar, drive):
    x = circuits.pre_filters(guitar * 10 ** (drive / 20))
    y = circuits.post_highpass(run_cpp(runner, path, x).astype(np.float64))
    return y * 10 ** ((-drive + circuits.OUTPUT_OFFSET_DB[kind]) / 20)


def rms_db(y):
    return float(20 * np.log10(np.sqrt(np.mean(np.square(y)))))


def pick_clip(meta, x, lo, hi):
    """Start of a loud stretch inside a held-out guitar piece whose Drive lies in [lo, hi]."""
    best = None
    for p in meta["test"]["pieces"]:
        if lo <= p["drive_db"] <= hi and p["hp_hz"] == 20.0 and p["end"] - p["start"] > 2 * FS:
            s = p["start"] + FS // 2
            e = p["end"] - CLIP
            for a in range(s, e, FS // 10):
                level = float(np.mean(np.square(x[a:a + CLIP])))
                if best is None or level > best[0]:
                    best = (level, a)
    return best[1]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner", default=os.path.join(ROOT, "build-training", "tools", "lstm",
                                                      "morvane-lstm"))
    ap.add_argument("--kinds", nargs="*", default=["soft", "hard"])
    args = ap.parse_args()

    with open(os.path.join(DATA, "pieces.json")) as f:
        meta = json.load(f)
    x = np.load(os.path.join(DATA, "test_x.npy"))
    guitar = reference_guitar(meta, np.load(os.path.join(DATA, "test_dry.npy")))
    music = music_mask(meta, len(x))
    results = {}
    outputs = {}
    for kind in args.kinds:
        path = os.path.join(ROOT, "resources", FILES[kind])
        y = np.load(os.path.join(DATA, f"test_{kind}_y.npy"))
        yt = run_torch(path, x)
        yc = run_cpp(args.runner, path, x)
        outputs[kind] = (y, yc)
        m = music
        r = dict(esr_torch=esr(yt[m], y[m]), esr_torch_emph=esr_emph(yt, y, m),
                 esr_cpp=esr(yc[m], y[m]), esr_cpp_emph=esr_emph(yc, y, m),
                 esr_torch_all=esr(yt, y), esr_cpp_all=esr(yc, y),
                 esr_cpp_vs_torch=esr(yc, yt), max_abs_cpp_vs_torch=float(np.max(np.abs(yc - yt))))
        bins = {}
        for lo, hi in ((-36, -24), (-24, -12), (-12, 0)):
            sel = np.zeros(len(x), bool)
            for p in meta["test"]["pieces"]:
                if lo <= p["drive_db"] < hi or (hi == 0 and p["drive_db"] == 0):
                    sel[p["start"]:p["end"]] = True
            sel &= music
            bins[f"{lo}..{hi}"] = esr(yc[sel], y[sel])
        r["esr_cpp_by_drive"] = bins
        r["loudness_link_circuit_dbfs"] = {d: rms_db(circuits.chain_with_link(kind, guitar, d))
                                           for d in DRIVES}
        r["loudness_link_model_dbfs"] = {d: rms_db(chain_model(args.runner, path, kind, guitar, d))
                                         for d in DRIVES}

        # the stored clip for CI: from rest, a loud stretch at a fairly high Drive
        a = pick_clip(meta, x, -12, -3)
        clip = np.zeros(CLIP, dtype=np.float64)
        seg = x[a:a + CLIP - CLIP_SILENCE].astype(np.float64)
        seg[:240] *= np.linspace(0, 1, 240)
        clip[CLIP_SILENCE:] = seg
        clip = clip.astype(np.float32)
        target = circuits.render(kind, clip.astype(np.float64)).astype(np.float32)
        out_dir = os.path.join(ROOT, "tests", "training", "data")
        os.makedirs(out_dir, exist_ok=True)
        clip.astype("<f4").tofile(os.path.join(out_dir, f"{kind}_in.f32"))
        target.astype("<f4").tofile(os.path.join(out_dir, f"{kind}_circuit.f32"))
        r["clip_esr_cpp"] = esr(run_cpp(args.runner, path, clip), target)
        r["clip_start_s"] = a / FS
        results[kind] = r
        print(kind, json.dumps(r, indent=1), flush=True)

    summaries = {}
    for kind in args.kinds:
        p = os.path.join(WORK, "runs", kind, "summary.json")
        if os.path.exists(p):
            with open(p) as f:
                summaries[kind] = json.load(f)
    with open(os.path.join(WORK, "results.json"), "w") as f:
        json.dump(dict(results=results, training=summaries), f, indent=1)
    write_markdown(results, summaries, meta)
    plot(outputs, x, meta)


def write_markdown(results, summaries, meta):
    lines = ["# Measured fidelity and loudness", "",
             f"Held-out set: {meta['test']['seconds']:.0f} s; training stream "
             f"{meta['train']['seconds']:.0f} s.", "",
             "ESR on the held-out guitar and bass material (the whole stream runs, sweeps and "
             "noise bursts included; they are left out of the sums here and counted in the "
             "\"all\" columns):", "",
             "| model | ESR, PyTorch | ESR, C++ runner | pre-emph. ESR, PyTorch | pre-emph. ESR, C++ "
             "| all, PyTorch | all, C++ | C++ vs PyTorch (ESR) | stored CI clip, C++ |",
             "|---|---|---|---|---|---|---|---|---|"]
    for kind, r in results.items():
        lines.append(f"| {kind} | {100 * r['esr_torch']:.3f} % | {100 * r['esr_cpp']:.3f} % | "
                     f"{100 * r['esr_torch_emph']:.3f} % | {100 * r['esr_cpp_emph']:.3f} % | "
                     f"{100 * r['esr_torch_all']:.3f} % | {100 * r['esr_cpp_all']:.3f} % | "
                     f"{r['esr_cpp_vs_torch']:.2e} | {100 * r['clip_esr_cpp']:.3f} % |")
    lines += ["", "ESR of the C++ runner on the guitar and bass material by Drive of the piece:", "",
              "| model | " + " | ".join(next(iter(results.values()))["esr_cpp_by_drive"]) + " |",
              "|---|---|---|---|"]
    for kind, r in results.items():
        lines.append(f"| {kind} | " + " | ".join(f"{100 * v:.3f} %"
                                                 for v in r["esr_cpp_by_drive"].values()) + " |")
    lines += ["", "Output RMS of the full chain with Link on (Output = -Drive), held-out clean "
              "electric guitar at -6 dBFS peak, Input Adj 0 dB, dBFS:", "",
              "| model | source | " + " | ".join(f"Drive {d}" for d in DRIVES) + " |",
              "|---|---|---|---|---|---|"]
    for kind, r in results.items():
        for src, key in (("circuit", "loudness_link_circuit_dbfs"),
                         ("model (C++)", "loudness_link_model_dbfs")):
            lines.append(f"| {kind} | {src} | " + " | ".join(f"{r[key][d]:.1f}" for d in DRIVES)
                         + " |")
    if summaries:
        lines += ["", "| model | steps | training time | windows per step | best validation ESR |",
                  "|---|---|---|---|---|"]
        for kind, s in summaries.items():
            lines.append(f"| {kind} | {s['steps']} | {s['seconds'] / 60:.1f} min | "
                         f"{s['procs'] * s['batch_per_proc']} x {s['segment']} | "
                         f"{100 * s['best_val_esr']:.3f} % (step {s['best_step']}) |")
    with open(os.path.join(HERE, "results.md"), "w") as f:
        f.write("\n".join(lines) + "\n")


def plot(outputs, x, meta):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(len(outputs), 1, figsize=(10, 3.2 * len(outputs)), squeeze=False)
    a = pick_clip(meta, x, -6, 0) + FS // 4
    n = int(0.02 * FS)
    t = np.arange(n) / FS * 1000
    for ax, (kind, (y, yc)) in zip(axes[:, 0], outputs.items()):
        ax.plot(t, x[a:a + n], color="0.6", lw=1, label="input (network sees)")
        ax.plot(t, y[a:a + n], color="tab:blue", lw=2, label="circuit")
        ax.plot(t, yc[a:a + n], color="tab:red", lw=1, ls="--", label="model (C++ runner)")
        ax.set_title(f"{kind}: held-out excerpt at {a / FS:.2f} s")
        ax.set_xlabel("ms")
        ax.legend(loc="upper right", fontsize=8)
        ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(os.path.join(HERE, "fidelity.png"), dpi=100)


if __name__ == "__main__":
    main()

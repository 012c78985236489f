"""Writes the best checkpoint of each run as the shipped model file and checks
that the file reads back to exactly the same float32 weights."""
import argparse
import os

import numpy as np
import torch

from model import STATE_KEYS, read_model, write_model

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TARGET = {"soft": "MRVSoft.json", "hard": "MRVHard.json"}


def export(kind, checkpoint="best.pt"):
    sd = torch.load(os.path.join(HERE, "work", "runs", kind, checkpoint))
    path = os.path.join(ROOT, "resources", TARGET[kind])
    size = write_model(sd, path)
    back = read_model(path).state_dict()
    for key in STATE_KEYS:
        if not np.array_equal(back[key].numpy(), sd[key].numpy().astype(np.float32)):
            raise SystemExit(f"{path}: {key} does not read back exactly")
    print(f"{kind}: wrote {path} ({size} bytes)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kinds", nargs="*", default=["soft", "hard"])
    ap.add_argument("--checkpoint", default="best.pt")
    args = ap.parse_args()
    for kind in args.kinds:
        export(kind, args.checkpoint)


if __name__ == "__main__":
    main()

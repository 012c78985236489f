"""Trains one Morvane model (soft or hard) on its reference circuit.

Truncated back-propagation through time: each batch takes random windows of
the training stream, runs a warm-up without gradients so the state is that
of a running plug-in, then trains on consecutive segments, one optimiser
step per segment, carrying the (detached) state from segment to segment.
The learning rate follows a cosine over the wall-clock budget, so a run
always ends annealed, however many steps the machine managed (or, with
--steps, over a fixed number of steps, so the run does not depend on the
machine's speed).

Writes to work/runs/<kind>/: log.csv, best.pt (best validation ESR), last.pt,
model.json (the best model in the shipped file format) and summary.json.
"""
import argparse
import csv
import json
import math
import os
import time

import numpy as np
import torch
import torch.distributed as dist
import torch.multiprocessing as mp
from torch.nn.parallel import DistributedDataParallel

from model import Net, esr, esr_dc_loss, write_model

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(HERE, "work")
FS = 48000


def validate(net, x, y, chunks=16, warmup=2000):
    """ESR (plain and pre-emphasised) of the network on x, run as parallel chunks each
    preceded by a warm-up from the stream itself."""
    n = (len(x) - warmup) // chunks
    xs = np.stack([x[i * n: i * n + warmup + n] for i in range(chunks)])
    with torch.no_grad():
        out, _ = net(torch.from_numpy(xs[:, :, None]))
    pred = out[:, warmup:, 0].numpy().reshape(-1)
    target = np.concatenate([y[i * n + warmup: i * n + warmup + n] for i in range(chunks)])
    return esr(pred, target), esr(pred, target, emphasis=True)


def parse_args():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kind", choices=["soft", "hard"], required=True)
    ap.add_argument("--minutes", type=float, default=60.0, help="wall-clock training budget")
    ap.add_argument("--steps", type=int, default=0,
                    help="run exactly this many steps with the cosine over steps instead of the "
                         "clock (for a run that does not depend on the machine's speed)")
    ap.add_argument("--procs", type=int, default=5,
                    help="data-parallel processes of one thread each (the LSTM's backward pass "
                         "does not scale with threads, but it does with processes)")
    ap.add_argument("--batch", type=int, default=32, help="windows per process and step")
    ap.add_argument("--segment", type=int, default=2048)
    ap.add_argument("--segments-per-window", type=int, default=4)
    ap.add_argument("--warmup", type=int, default=1000)
    ap.add_argument("--lr", type=float, default=4e-3)
    ap.add_argument("--lr-end", type=float, default=1e-4)
    ap.add_argument("--input-scale", type=float, default=10.0)
    ap.add_argument("--val-every", type=int, default=50)
    ap.add_argument("--val-seconds", type=float, default=12.0)
    ap.add_argument("--seed", type=int, default=20261227)
    return ap.parse_args()


def worker(rank, args):
    torch.set_num_threads(1)
    torch.manual_seed(args.seed)  # same initial weights on every process
    rng = np.random.default_rng([args.seed, rank])
    out_dir = os.path.join(WORK, "runs", args.kind)
    world = args.procs
    if world > 1:
        dist.init_process_group("gloo", init_method="file://" + os.path.join(out_dir, "ddp_rendezvous"),
                                rank=rank, world_size=world)

    data = os.path.join(WORK, "data")
    x = np.load(os.path.join(data, "train_x.npy"))
    y = np.load(os.path.join(data, f"train_{args.kind}_y.npy"))
    # the tail of the training stream is held back for checkpoint selection; the
    # held-out test set stays untouched until the final measurement
    nval = int(args.val_seconds * FS)
    xv, yv = x[-nval:], y[-nval:]
    xt, yt = x[:-nval], y[:-nval]

    net = Net()
    # The network must turn inputs as small as 1e-4 into a circuit gain of 10 or more,
    # which needs input weights far beyond PyTorch's initial +-1/sqrt(40). Starting
    # them larger and giving them a proportionally larger step is the same as
    # training on a scaled input, without changing what the file holds.
    with torch.no_grad():
        net.rec.weight_ih_l0.mul_(args.input_scale)
    others = [p for n, p in net.named_parameters() if n != "rec.weight_ih_l0"]
    opt = torch.optim.Adam([dict(params=[net.rec.weight_ih_l0], scale=args.input_scale),
                            dict(params=others, scale=1.0)], lr=args.lr)
    model = DistributedDataParallel(net) if world > 1 else net
    window = args.warmup + args.segment * args.segments_per_window
    budget = args.minutes * 60.0
    t0 = time.time()
    step = 0
    best = (math.inf, None)
    lead = rank == 0
    if lead:
        log = open(os.path.join(out_dir, "log.csv"), "w", newline="")
        writer = csv.writer(log)
        writer.writerow(["step", "seconds", "lr", "train_loss", "val_esr", "val_esr_emph"])
    running = []
    control = torch.zeros(2)  # lr, stop flag: decided by rank 0 so all processes agree

    done = False
    while not done:
        starts = rng.integers(0, len(xt) - window, size=args.batch)
        xb = torch.from_numpy(np.stack([xt[s:s + window] for s in starts])[:, :, None])
        yb = torch.from_numpy(np.stack([yt[s:s + window] for s in starts])[:, :, None])
        with torch.no_grad():
            _, state = net(xb[:, :args.warmup])
        for k in range(args.segments_per_window):
            if lead:
                elapsed = time.time() - t0
                frac = min(1.0, step / args.steps if args.steps else elapsed / budget)
                lr = args.lr_end + 0.5 * (args.lr - args.lr_end) * (1 + math.cos(math.pi * frac))
                if step < 50:
                    lr *= (step + 1) / 50
                control[0] = lr
                control[1] = float(step + 1 >= args.steps if args.steps else elapsed >= budget)
            if world > 1:
                dist.broadcast(control, 0)
            lr, last = float(control[0]), bool(control[1] > 0)
            for g in opt.param_groups:
                g["lr"] = lr * g["scale"]
            a = args.warmup + k * args.segment
            pred, state = model(xb[:, a:a + args.segment], state)
            loss = esr_dc_loss(pred, yb[:, a:a + args.segment])
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
            opt.step()
            state = tuple(s.detach() for s in state)
            step += 1
            running.append(float(loss))
            if lead and (step % args.val_every == 0 or last):
                v, ve = validate(net, xv, yv)
                tl = float(np.mean(running))
                running = []
                writer.writerow([step, round(time.time() - t0, 1), f"{lr:.3g}", f"{tl:.5f}",
                                 f"{v:.5f}", f"{ve:.5f}"])
                log.flush()
                print(f"step {step} t {time.time() - t0:.0f}s lr {lr:.2g} loss {tl:.4f} "
                      f"val esr {v:.5f} emph {ve:.5f}", flush=True)
                if v < best[0]:
                    best = (v, step)
                    torch.save(net.state_dict(), os.path.join(out_dir, "best.pt"))
                    write_model(net.state_dict(), os.path.join(out_dir, "model.json"))
                torch.save(net.state_dict(), os.path.join(out_dir, "last.pt"))
                with open(os.path.join(out_dir, "summary.json"), "w") as f:
                    json.dump(dict(kind=args.kind, steps=step, seconds=round(time.time() - t0, 1),
                                   best_val_esr=best[0], best_step=best[1], procs=world,
                                   batch_per_proc=args.batch, segment=args.segment,
                                   warmup=args.warmup, finished=last, seed=args.seed,
                                   input_scale=args.input_scale, lr=args.lr), f, indent=1)
            if last:
                done = True
                break
    if lead:
        log.close()
    if world > 1:
        dist.destroy_process_group()


def main():
    args = parse_args()
    out_dir = os.path.join(WORK, "runs", args.kind)
    os.makedirs(out_dir, exist_ok=True)
    rendezvous = os.path.join(out_dir, "ddp_rendezvous")
    if os.path.exists(rendezvous):
        os.remove(rendezvous)
    if args.procs > 1:
        mp.spawn(worker, args=(args,), nprocs=args.procs, join=True)
    else:
        worker(0, args)


if __name__ == "__main__":
    main()

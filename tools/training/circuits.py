"""The two reference circuits the Morvane models learn, and the plug-in's
filters around them.

Both circuits are integrated at 8 x 48 kHz with the trapezoidal rule and
Newton iteration on the diode nodes (circuits.c), between a linear-phase
interpolation filter and the matching anti-alias filter before decimation.

Soft (Boost off): an overdrive whose clipping diodes sit in the op-amp's
feedback loop, so the clean signal is always present and the distortion is
added on top of it.

    in ──┬──────────────(+)\
         │                  >──┬──── vo = vin + vd ── Rt ──┬── out
         │        ┌───(−)/     │                           Ct
         │        │            │                           ┴
         │        ├── Rf ──────┤     Rf || Cf || D1 D2 (antiparallel)
         │        ├── Cf ──────┤
         │        ├── D1/D2 ───┘
         │        Rg
         │        Cg
         │        ┴
   The Rg-Cg leg makes the gain rise above f = 1/(2π Rg Cg): bass stays
   cleaner than the mids; Cf rolls the gain back off in the top octave.

Hard (Boost on): op-amp gain into a hard clipper to ground.

    in ── (+)op-amp, gain 1 + Rf/(Rg + 1/sCg), Cf across Rf,
          output limited to ±Vsat (rails, tanh)
       ── R1 ──┬──────┬── Rt ──┬── out
               D1/D2  C1       Ct
               ┴      ┴        ┴

Diodes: silicon small-signal diodes, Shockley model I = Is (exp(V/nVt) - 1),
Is = 2.52 nA, n = 1.752, Vt = 25.85 mV.  One sample value of 1.0 at the
circuit input is 1 V.
"""
import ctypes
import os
import subprocess

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
FS = 48000
OVERSAMPLE = 8
NTAPS = 8 * 64 + 1       # group delay 256 per filter -> 64 input samples in all
DELAY = (NTAPS - 1) // OVERSAMPLE

IS = 2.52e-9
NVT = 1.752 * 0.02585

# Soft: Rg Cg Rf Cf Is nVt Rt Ct inScale outScale
SOFT = dict(Rg=4.7e3, Cg=100e-9, Rf=100e3, Cf=270e-12, Is=IS, nVt=NVT, Rt=1e3, Ct=39e-9,
            inScale=1.0, outScale=0.4)
# Hard: Rg Cg Rf Cf Vsat R1 C1 Is nVt Rt Ct inScale outScale
HARD = dict(Rg=1e3, Cg=4.7e-6, Rf=22e3, Cf=680e-12, Vsat=4.5, R1=1e3, C1=10e-9, Is=IS, nVt=NVT,
            Rt=1.5e3, Ct=33e-9, inScale=1.0, outScale=0.6)

ORDER = {
    "soft": ["Rg", "Cg", "Rf", "Cf", "Is", "nVt", "Rt", "Ct", "inScale", "outScale"],
    "hard": ["Rg", "Cg", "Rf", "Cf", "Vsat", "R1", "C1", "Is", "nVt", "Rt", "Ct", "inScale",
             "outScale"],
}
VALUES = {"soft": SOFT, "hard": HARD}

_lib = None


def _load():
    global _lib
    if _lib is None:
        out_dir = os.path.join(HERE, "work")
        os.makedirs(out_dir, exist_ok=True)
        so = os.path.join(out_dir, "libcircuits.so")
        src = os.path.join(HERE, "circuits.c")
        if not os.path.exists(so) or os.path.getmtime(so) < os.path.getmtime(src):
            subprocess.check_call(["gcc", "-O2", "-shared", "-fPIC", "-o", so, src, "-lm"])
        _lib = ctypes.CDLL(so)
        dp = ctypes.POINTER(ctypes.c_double)
        _lib.render.argtypes = [ctypes.c_int, dp, ctypes.c_long, dp, dp, ctypes.c_double,
                                ctypes.c_int, dp, ctypes.c_int, ctypes.POINTER(ctypes.c_long)]
        _lib.render.restype = ctypes.c_int
    return _lib


def resampling_fir():
    # passband to 21 kHz, stopband from the 24 kHz Nyquist of the target rate
    h = signal.firwin(NTAPS, 22500.0, window=("kaiser", 8.0), fs=FS * OVERSAMPLE)
    return h / h.sum()


def render(kind, x):
    """Circuit output at 48 kHz for input x (float array at 48 kHz), time-aligned."""
    lib = _load()
    params = np.array([VALUES[kind][k] for k in ORDER[kind]], dtype=np.float64)
    xin = np.concatenate([np.asarray(x, dtype=np.float64), np.zeros(DELAY)])
    out = np.zeros_like(xin)
    fir = resampling_fir()
    stats = (ctypes.c_long * 2)()
    dp = ctypes.POINTER(ctypes.c_double)
    rc = lib.render(0 if kind == "soft" else 1, xin.ctypes.data_as(dp), len(xin),
                    out.ctypes.data_as(dp), params.ctypes.data_as(dp), float(FS), OVERSAMPLE,
                    fir.ctypes.data_as(dp), len(fir), stats)
    if rc != 0:
        raise RuntimeError("circuit render failed")
    if stats[1] != 0:
        raise RuntimeError(f"{kind}: Newton did not converge on {stats[1]} steps")
    return out[DELAY:]


# --- the plug-in's filters around the network (bilinear designs, as the processor uses)

def first_order(kind, freq, fs=FS):
    return signal.butter(1, freq, btype=kind, fs=fs)


def pre_filters(x, hp_freq=20.0, zi=None):
    """Fixed 15 kHz first-order low-pass, then the adjustable first-order high-pass."""
    b, a = first_order("lowpass", 15000.0)
    y = signal.lfilter(b, a, x)
    b, a = first_order("highpass", hp_freq)
    return signal.lfilter(b, a, y)


def post_highpass(x):
    b, a = signal.butter(2, 20.0, btype="highpass", fs=FS)
    return signal.lfilter(b, a, x)


OUTPUT_OFFSET_DB = {"soft": -9.5, "hard": -16.0}


def chain_with_link(kind, guitar, drive_db, input_adj_db=0.0):
    """Full processor chain with Link on (Output = -Drive), network replaced by the circuit."""
    x = guitar * 10 ** ((input_adj_db + drive_db) / 20)
    y = render(kind, pre_filters(x))
    y = post_highpass(y)
    return y * 10 ** ((-drive_db + OUTPUT_OFFSET_DB[kind]) / 20)

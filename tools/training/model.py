"""The network as the plug-in runs it, its loss, and the model-file writer."""
import json

import numpy as np
import torch
from torch import nn

HIDDEN = 40


class Net(nn.Module):
    """LSTM(1, 40) -> Linear(40, 1), input added to the output.
    Module names rec/lin give the state-dict keys the model file uses."""

    def __init__(self):
        super().__init__()
        self.rec = nn.LSTM(1, HIDDEN, batch_first=True)
        self.lin = nn.Linear(HIDDEN, 1)

    def forward(self, x, state=None):
        h, state = self.rec(x, state)
        return self.lin(h) + x, state


def pre_emphasis(x, coeff=0.85):
    return x[:, 1:] - coeff * x[:, :-1]


def esr_dc_loss(pred, target):
    """Pre-emphasised error-to-signal ratio plus a DC term over the whole batch."""
    pe, te = pre_emphasis(pred), pre_emphasis(target)
    esr = ((te - pe) ** 2).mean() / ((te ** 2).mean() + 1e-12)
    dc = ((target - pred).mean(dim=1) ** 2).mean() / ((target ** 2).mean() + 1e-12)
    return esr + dc


def esr(pred, target, emphasis=False):
    """Error-to-signal ratio over a whole signal (numpy, 1-D)."""
    pred = np.asarray(pred, dtype=np.float64)
    target = np.asarray(target, dtype=np.float64)
    if emphasis:
        pred = pred[1:] - 0.85 * pred[:-1]
        target = target[1:] - 0.85 * target[:-1]
    return float(np.sum((target - pred) ** 2) / np.sum(target ** 2))


# --- model file --------------------------------------------------------------

MODEL_DATA = [("model", '"SimpleRNN"'), ("input_size", "1"), ("skip", "1"), ("output_size", "1"),
              ("unit_type", '"LSTM"'), ("num_layers", "1"), ("hidden_size", str(HIDDEN)),
              ("bias_fl", "true")]
STATE_KEYS = ["rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0",
              "lin.weight", "lin.bias"]
SHAPES = {"rec.weight_ih_l0": (160, 1), "rec.weight_hh_l0": (160, HIDDEN),
          "rec.bias_ih_l0": (160,), "rec.bias_hh_l0": (160,), "lin.weight": (1, HIDDEN),
          "lin.bias": (1,)}


def _number(v):
    # shortest decimal text that reads back as this float32's exact double value
    f = float(np.float32(v))
    if not np.isfinite(f):
        raise ValueError("non-finite weight")
    return repr(f)


def _array(a):
    if a.ndim == 1:
        return "[" + ", ".join(_number(v) for v in a) + "]"
    return "[" + ", ".join(_array(row) for row in a) + "]"


def model_text(state_dict):
    """One line of ASCII, ", " and ": " separators, keys in the file format's order, no
    line break at the end. PyTorch's gate order i, f, g, o is the file's row order."""
    parts = []
    for key in STATE_KEYS:
        a = state_dict[key].detach().cpu().numpy().astype(np.float32)
        if a.shape != SHAPES[key]:
            raise ValueError(f"{key}: shape {a.shape}")
        parts.append(f'"{key}": {_array(a)}')
    md = ", ".join(f'"{k}": {v}' for k, v in MODEL_DATA)
    return '{"model_data": {' + md + '}, "state_dict": {' + ", ".join(parts) + "}}"


def write_model(state_dict, path):
    text = model_text(state_dict)
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write(text)
    return len(text)


def read_model(path):
    """Reads a model file back into a Net (float32 weights)."""
    with open(path, encoding="ascii") as f:
        doc = json.load(f)
    net = Net()
    sd = {k: torch.tensor(np.array(doc["state_dict"][k], dtype=np.float32)) for k in STATE_KEYS}
    net.load_state_dict(sd)
    return net

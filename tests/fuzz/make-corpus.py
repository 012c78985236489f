#!/usr/bin/python3
"""Writes the seed corpus for the loadJson fuzzer into tests/fuzz/corpus/.

Small model files, valid and broken, so that the fuzzer starts from inputs
that reach every check of the loader. Numbers are kept short so that a full
model stays around 20 KB."""

import json
import re
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")


def model(input_size=1, columns=None, rows=160, hh_columns=40, bias=160, lin_bias=1, seed=1):
    rng = random.Random(seed)
    columns = input_size if columns is None else columns
    number = lambda: rng.choice([0, 1, -1, 2, 0, 1, 0.5, -3, 1e-3])
    return {
        "model_data": {"model": "SimpleRNN", "input_size": input_size, "skip": 1, "output_size": 1,
                       "unit_type": "LSTM", "num_layers": 1, "hidden_size": 40, "bias_fl": True},
        "state_dict": {
            "rec.weight_ih_l0": [[number() for _ in range(columns)] for _ in range(rows)],
            "rec.weight_hh_l0": [[number() for _ in range(hh_columns)] for _ in range(160)],
            "rec.bias_ih_l0": [number() for _ in range(bias)],
            "rec.bias_hh_l0": [number() for _ in range(160)],
            "lin.weight": [[number() for _ in range(40)]],
            "lin.bias": [number() for _ in range(lin_bias)],
        },
    }


def text(document):
    return json.dumps(document, separators=(",", ":"))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        os.remove(os.path.join(OUT, name))

    valid = text(model())
    with_booleans = model(seed=2)
    with_booleans["state_dict"]["rec.bias_ih_l0"][0] = True
    with_booleans["state_dict"]["rec.weight_hh_l0"][1][2] = False
    short_row = model(seed=3)
    short_row["state_dict"]["rec.weight_hh_l0"][4].pop()

    # Numbers beyond float range, written as text (json.dumps would write inf).
    huge_weight = re.sub(r"\[\[[^\]]*\]", "[[1e300]", valid, count=1)
    huge_bias = text(model(seed=9)).replace('"lin.bias":[', '"lin.bias":[-1e39,', 1)

    files_small_doc = '{"model_data":{"input_size":4}}'
    files = {
        "valid-1.json": valid,
        "valid-2.json": text(model(input_size=2, seed=4)),
        "valid-3.json": text(model(input_size=3, seed=5)),
        "booleans.json": text(with_booleans),
        "short-row.json": text(short_row),
        "rows-159.json": text(model(rows=159, seed=6)),
        "size-2-one-column.json": text(model(input_size=2, columns=1, seed=7)),
        "empty-lin-bias.json": text(model(lin_bias=0, seed=8)),
        "weight-1e300.json": huge_weight,
        "bias-beyond-float.json": huge_bias,
        "bom.json": "\ufeff" + valid,
        "truncated.json": valid[: len(valid) // 2],
        "comment.json": "/* model */" + files_small_doc,
        "size-0.json": '{"model_data":{"input_size":0}}',
        "size-fraction.json": '{"model_data":{"input_size":1.9},"state_dict":{}}',
        "size-true.json": '{"model_data":{"input_size":true},"state_dict":{"lin.bias":[]}}',
        "size-string.json": '{"model_data":{"input_size":"1"}}',
        "size-huge.json": '{"model_data":{"input_size":1e300}}',
        "not-object.json": "[1,2,3]",
        "empty.json": "",
    }
    for name, content in files.items():
        with open(os.path.join(OUT, name), "w", encoding="utf-8", newline="") as out:
            out.write(content)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes the seed corpus for the setStateInformation fuzzer into
tests/fuzz/corpus-state/: state chunks in the framework's value-tree stream
format, whole and partial, so that the fuzzer starts from inputs that reach
every check of the chunk reader."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus-state")

DEFAULTS = [("driveKnob", -36.0), ("outputKnob", 36.0), ("intrimKnob", 0.0), ("outtrimKnob", 0.0),
            ("drymixKnob", -100.0), ("lpKnob", 20000.0), ("hpKnob", 20.0), ("modelKnob", 0.0),
            ("linkOnOfFButton", 1.0), ("boostButton", 0.0), ("powerButton", 0.0)]


def cint(n):
    magnitude = abs(n)
    body = b""
    while magnitude:
        body += bytes([magnitude & 0xff])
        magnitude >>= 8
    return bytes([len(body) | (0x80 if n < 0 else 0)]) + body


def text(s):
    return s.encode("utf-8") + b"\0"


def var_double(v):
    return cint(9) + b"\x04" + struct.pack("<d", v)


def var_int(v):
    return cint(5) + b"\x01" + struct.pack("<i", v)


def var_bool(v):
    return cint(1) + (b"\x02" if v else b"\x03")


def var_string(s):
    data = text(s)
    return cint(len(data) + 1) + b"\x05" + data


def node(type_name, props=(), children=()):
    out = text(type_name) + cint(len(props))
    for name, encoded in props:
        out += text(name) + encoded
    out += cint(len(children))
    for child in children:
        out += child
    return out


def param(pid, encoded):
    return node("PARAM", [("id", var_string(pid)), ("value", encoded)])


def tree(params, props=(), value=var_double, extra_children=()):
    return node("Morvane", props, [param(pid, value(v)) for pid, v in params] + list(extra_children))


# What a later version or a host may make of a chunk.
LATER_CHILD = node("MIDI_LEARN", [("version", var_int(2))],
                   [node("MAPPING", [("cc", var_int(74)), ("parameter", var_string("driveKnob"))])])


PRESET = [("Current_Selected_Preset", var_string("Default")), ("Preset_Has_Been_Modified", var_bool(False))]

SEEDS = {
    "defaults.chunk": tree(DEFAULTS, PRESET),
    "defaults-no-preset.chunk": tree(DEFAULTS),
    "two-params.chunk": tree([("driveKnob", -6.0), ("powerButton", 1.0)]),
    "int-values.chunk": tree([("modelKnob", 3), ("boostButton", 1)], value=var_int),
    "out-of-range.chunk": tree([("lpKnob", 50000.0), ("hpKnob", 5.0)], PRESET[1:]),
    "non-finite.chunk": tree([("lpKnob", float("nan")), ("hpKnob", float("inf")), ("driveKnob", -12.0)]),
    "empty-root.chunk": tree([]),
    "unicode-name.chunk": tree(DEFAULTS[:3], [("Current_Selected_Preset", var_string("Crunch \u00e9t\u00e9"))]),
    "later-version.chunk": tree(DEFAULTS, PRESET + [("Theme", var_string("dark"))],
                                extra_children=[param("tiltKnob", var_double(3.0)), LATER_CHILD]),
    "bool-switches.chunk": tree([("linkOnOfFButton", 0), ("boostButton", 1)], PRESET, value=var_bool),
    "padded.chunk": tree(DEFAULTS, PRESET) + bytes(16),
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)

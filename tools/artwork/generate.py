#!/usr/bin/python3
"""Renders every picture of the Morvane editor into resources/, copies and
derives its fonts, and writes the previews into docs/.

    /usr/bin/python3 tools/artwork/generate.py

Everything is drawn from code (pycairo + numpy) with fixed seeds; PNGs are
written without time stamps, ZIP members with a fixed date, so a rerun on
the same packages reproduces the same bytes.
"""

import io
import logging
import sys

sys.dont_write_bytecode = True
import json
import math
import zipfile
from pathlib import Path

import cairo
import numpy as np
from PIL import Image
from scipy import ndimage

# Some packaged fonts carry a Unix-epoch creation stamp; fontTools warns on reading it.
logging.getLogger("fontTools.ttLib.tables._h_e_a_d").setLevel(logging.ERROR)

sys.path.insert(0, str(Path(__file__).resolve().parent))
import fonts  # noqa: E402
from textpath import GlyphFont  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
RES = REPO / "resources"
DOCS = REPO / "docs"

W, H = 1413, 610
FRAMES = 64
SS = 4  # supersampling of the numpy-rendered knobs

FONT_LABEL = GlyphFont("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Bold.ttf")
FONT_SMALL = GlyphFont("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf")
FONT_LOGO = GlyphFont("/usr/share/fonts/truetype/lato/Lato-Black.ttf")
FONT_TAG = GlyphFont("/usr/share/fonts/truetype/lato/Lato-Bold.ttf")
FONT_MAKER = GlyphFont("/usr/share/fonts/opentype/urw-base35/C059-BdIta.otf")
FONT_VU = GlyphFont("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Medium.ttf")

INK = (0.925, 0.893, 0.815)      # printed legend: warm off-white
AMBER = (0.957, 0.647, 0.227)    # accent
PANEL = (0.155, 0.160, 0.170)    # graphite enclosure paint

# Knob film strips: file, design rectangle (x, y, w, h), frame size, knob
# radius, knurl count, scale (labels at the ends/middle), legend.
ROT = math.radians(280.0)  # total pointer travel, frame 0 .. frame 63
KNOBS = [
    dict(file="Drive.png", rect=(283, 294, 162, 153), frame=(162, 153), r=54, teeth=40,
         label="DRIVE", big=True, ticks=11, marks={0: "-36", 0.5: "", 1: "0"}),
    dict(file="Output.png", rect=(967, 295, 148, 144), frame=(148, 144), r=51, teeth=40,
         label="OUTPUT", big=True, ticks=11, marks={0: "0", 0.5: "", 1: "36"}),
    dict(file="IN.png", rect=(529, 386, 102, 94), frame=(102, 94), r=31, teeth=28,
         label="INPUT", big=False, ticks=9, marks={0: "-12", 0.5: "", 1: "+12"}),
    dict(file="OUT.png", rect=(659, 388, 97, 98), frame=(97, 88), r=31, teeth=28,
         label="OUTPUT ADJ", big=False, ticks=9, marks={0: "-12", 0.5: "", 1: "+12"}),
    dict(file="DRYMIX.png", rect=(772, 386, 106, 99), frame=(106, 99), r=31, teeth=28,
         label="DRY MIX", big=False, ticks=9, marks={0: "OFF", 100 / 112: "0", 1: "+12"}),
    dict(file="LP.png", rect=(1261, 473, 92, 89), frame=(92, 89), r=29, teeth=26,
         label="LOW PASS", big=False, ticks=9, marks={0: "2k", 1: "20k"}),
    dict(file="Hp.png", rect=(1156, 478, 86, 80), frame=(86, 80), r=28, teeth=26,
         label="HIGH PASS", big=False, ticks=9, marks={0: "20", 1: "2k"}),
]

VU_RECT = (496, 95, 398, 276)
PRESET_BOX = (427, 3, 400, 70)
BUTTONS = dict(
    save=dict(file="Save_60x60.png", rect=(982, 10, 50, 50)),
    delete=dict(file="Delete_60x60.png", rect=(1035, 10, 50, 50)),
    prev=dict(file="LeftPreset_60x60.png", rect=(868, 10, 50, 50)),
    next=dict(file="RightPreset_60x60.png", rect=(908, 10, 50, 50)),
)
LINK_RECT = (1190, 325, 37, 24)
BOOST_RECT = (76, 122, 124, 153)
POWER_RECT = (100, 417, 115, 114)
RAIL_H = 82


# ----------------------------------------------------------------------------
# Small image toolkit: float32 premultiplied RGBA arrays, (h, w, 4), 0..1.

def blank(w, h):
    return np.zeros((h, w, 4), np.float32)


def over(dst, src):
    return src + dst * (1.0 - src[..., 3:4])


def from_surface(surf):
    surf.flush()
    h, w, stride = surf.get_height(), surf.get_width(), surf.get_stride()
    a = np.ndarray((h, stride // 4, 4), np.uint8, surf.get_data())[:, :w]
    return a[..., [2, 1, 0, 3]].astype(np.float32) / 255.0


def to_surface(img):
    h, w = img.shape[:2]
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    stride = surf.get_stride()
    buf = np.ndarray((h, stride // 4, 4), np.uint8, surf.get_data())
    buf[:, :w] = np.clip(img[..., [2, 1, 0, 3]] * 255.0 + 0.5, 0, 255).astype(np.uint8)
    surf.mark_dirty()
    return surf


def draw(w, h, fn):
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surf)
    fn(ctx)
    return from_surface(surf)


def blur(img, sigma):
    return ndimage.gaussian_filter(img, (sigma, sigma, 0), mode="constant")


def shade(img, sigma, dx, dy, opacity, colour=(0, 0, 0)):
    """A soft shadow of img's alpha."""
    a = img[..., 3]
    a = ndimage.shift(a, (dy, dx), order=1, mode="constant")
    a = ndimage.gaussian_filter(a, sigma, mode="constant") * opacity
    out = np.zeros_like(img)
    out[..., 3] = a
    for i in range(3):
        out[..., i] = colour[i] * a
    return out


def rgb8(img):
    """Flatten onto black (images here are opaque) and quantise to 8 bits."""
    return np.clip(img[..., :3] * 255.0 + 0.5, 0, 255).astype(np.uint8)


def rgba8(img):
    a = img[..., 3:4]
    rgb = np.where(a > 1e-6, img[..., :3] / np.maximum(a, 1e-6), 0)
    return np.clip(np.concatenate([rgb, a], -1) * 255.0 + 0.5, 0, 255).astype(np.uint8)


def downsample(img, f):
    h, w = img.shape[0] // f, img.shape[1] // f
    return img[:h * f, :w * f].reshape(h, f, w, f, -1).mean(axis=(1, 3))


def png_bytes(pil):
    out = io.BytesIO()
    pil.save(out, "PNG", optimize=True)
    return out.getvalue()


_written = []


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_bytes() != data:
        path.write_bytes(data)
    _written.append(path)


def rounded_rect(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


def pointer_angle(p):
    """Pointer angle (radians, clockwise from 12 o'clock) at position p in 0..1."""
    return -ROT / 2 + p * ROT


def knob_centre(k):
    x, y, _, _ = k["rect"]
    fw, fh = k["frame"]
    return x + fw / 2.0, y + fh / 2.0


# ----------------------------------------------------------------------------
# Background

def layer_enclosure():
    rng = np.random.default_rng(1413)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    # brushed paint: long horizontal streaks plus fine grain
    streak = rng.normal(size=(H, W)).astype(np.float32)
    streak = ndimage.uniform_filter1d(streak, 120, axis=1, mode="wrap")
    streak = ndimage.uniform_filter1d(streak, 2, axis=0)
    grain = rng.normal(size=(H, W)).astype(np.float32)
    tex = 0.010 * streak / streak.std() + 0.006 * grain
    # light from above, a soft falloff towards the edges
    light = 1.08 - 0.16 * (yy / H)
    light *= 1.0 - 0.10 * ((xx - W / 2) / (W / 2)) ** 2
    # a broad soft reflection across the brushed metal, as from a studio lamp
    u = (xx - 0.30 * W) * 0.35 + (yy - 0.35 * H)
    light += 0.10 * np.exp(-(u / 170.0) ** 2)
    img = blank(W, H)
    for i in range(3):
        img[..., i] = PANEL[i] * light + tex
    img[..., 3] = 1.0

    # the faceplate's folded edges: dark at the rim, a faint highlight inside
    d = np.minimum.reduce([xx, W - 1 - xx, H - 1 - yy]).astype(np.float32)
    rim = np.clip(1 - d / 7.0, 0, 1) ** 2 * 0.6
    img[..., :3] *= 1 - rim[..., None]
    img[..., :3] += (np.exp(-((d - 7.5) ** 2) / 2.0) * 0.035)[..., None]
    return np.clip(img, 0, 1)


def layer_rail():
    """The top rail: a black anodised strip holding the preset bar, with a
    chamfered lower edge and the shadow it casts on the panel."""
    rng = np.random.default_rng(82)
    img = blank(W, H)
    yy = np.arange(RAIL_H, dtype=np.float32)[:, None]
    rail = rng.normal(size=(RAIL_H, W)).astype(np.float32)
    rail = ndimage.uniform_filter1d(rail, 200, axis=1, mode="wrap")
    v = 0.055 + 0.006 * rail / rail.std() + 0.012 * (1 - yy / RAIL_H)
    for i in range(3):
        img[:RAIL_H, :, i] = v * (1.0, 1.0, 1.04)[i]
    img[RAIL_H - 2, :, :3] = 0.30
    img[RAIL_H - 1, :, :3] = 0.12
    img[:RAIL_H, :, 3] = 1.0
    sh = np.exp(-np.arange(14, dtype=np.float32) / 4.0) * 0.55
    img[RAIL_H:RAIL_H + 14, :, 3] = sh[:, None]
    return np.clip(img, 0, 1)


def screw(ctx, x, y, r=9.0, angle=0.6):
    # shadow
    g = cairo.RadialGradient(x + 1.5, y + 2.5, r * 0.6, x + 1.5, y + 2.5, r * 1.5)
    g.add_color_stop_rgba(0, 0, 0, 0, 0.6)
    g.add_color_stop_rgba(1, 0, 0, 0, 0)
    ctx.set_source(g)
    ctx.arc(x + 1.5, y + 2.5, r * 1.5, 0, 2 * math.pi)
    ctx.fill()
    # countersink
    ctx.arc(x, y, r + 1.5, 0, 2 * math.pi)
    ctx.set_source_rgb(0.05, 0.05, 0.055)
    ctx.fill()
    g = cairo.LinearGradient(x - r, y - r, x + r, y + r)
    g.add_color_stop_rgb(0, 0.86, 0.86, 0.84)
    g.add_color_stop_rgb(0.5, 0.55, 0.55, 0.54)
    g.add_color_stop_rgb(1, 0.25, 0.25, 0.25)
    ctx.set_source(g)
    ctx.arc(x, y, r, 0, 2 * math.pi)
    ctx.fill()
    g = cairo.RadialGradient(x - r * 0.3, y - r * 0.4, 0, x, y, r)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.55)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.set_source(g)
    ctx.arc(x, y, r * 0.95, 0, 2 * math.pi)
    ctx.fill()
    # cross-recess
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(angle)
    for a in (0, math.pi / 2):
        ctx.save()
        ctx.rotate(a)
        ctx.rectangle(-r * 0.62, -r * 0.13, r * 1.24, r * 0.26)
        ctx.set_source_rgb(0.12, 0.12, 0.12)
        ctx.fill()
        ctx.rectangle(-r * 0.62, r * 0.07, r * 1.24, r * 0.08)
        ctx.set_source_rgba(1, 1, 1, 0.25)
        ctx.fill()
        ctx.restore()
    ctx.restore()


def text(ctx, font, s, x, y, size, colour=INK, tracking=0.0, align="center", alpha=1.0):
    ctx.new_path()
    w = font.path(ctx, s, x, y, size, tracking, align)
    ctx.set_source_rgba(*colour, alpha)
    ctx.fill()
    return w


def logo_layer():
    """Product and maker names."""
    def fn(ctx):
        x0 = 1258
        lw = text(ctx, FONT_LOGO, "MORVANE", x0, 178, 46, colour=INK, tracking=4)
        ctx.rectangle(x0 - lw / 2, 194, lw, 3)
        ctx.set_source_rgba(*AMBER, 0.95)
        ctx.fill()
        text(ctx, FONT_TAG, "NEURAL  DRIVE", x0, 224, 17, colour=AMBER, tracking=4.5)
        text(ctx, FONT_MAKER, "Quillhart", 40, 56, 42, colour=INK, align="left")
        text(ctx, FONT_SMALL, "MRV-3", 1362, 50, 16, alpha=0.55, tracking=3, align="right")
    return draw(W, H, fn)


def label_layer():
    """Printed legends: control names and knob scales."""
    def fn(ctx):
        # knob scales and names
        for k in KNOBS:
            cx, cy = knob_centre(k)
            r = k["r"]
            big = k["big"]
            r_in, r_out = r + (7 if big else 5), r + (15 if big else 10)
            ctx.set_line_cap(cairo.LINE_CAP_ROUND)
            # minor ticks evenly spaced, major ticks at the ends and at every mark
            majors = [0.0, 1.0] + [p for p in k["marks"] if 0 < p < 1]
            ticks = [(i / (k["ticks"] - 1), False) for i in range(k["ticks"])]
            ticks = [(p, False) for p, _ in ticks if min(abs(p - m) for m in majors) > 0.03]
            ticks += [(p, True) for p in majors]
            for p, major in ticks:
                a = pointer_angle(p)
                ro = r_out if major else r_out - (4 if big else 3)
                ctx.move_to(cx + r_in * math.sin(a), cy - r_in * math.cos(a))
                ctx.line_to(cx + ro * math.sin(a), cy - ro * math.cos(a))
                ctx.set_line_width(3.0 if (big and major) else 2.2 if major else 1.6)
                ctx.set_source_rgba(*INK, 0.95 if major else 0.7)
                ctx.stroke()
            size = 17 if big else 13
            for p, s in k["marks"].items():
                if not s:
                    continue
                a = pointer_angle(p)
                rr = r_out + (14 if big else 10)
                tx, ty = cx + rr * math.sin(a), cy - rr * math.cos(a)
                capd = FONT_SMALL.cap_height(size)
                align = "center"
                if math.sin(a) < -0.5:
                    align = "right"
                    tx += 4
                elif math.sin(a) > 0.5:
                    align = "left"
                    tx -= 4
                text(ctx, FONT_SMALL, s, tx, ty + capd / 2, size, alpha=0.85, align=align)
            # name
            if big:
                text(ctx, FONT_LABEL, k["label"], cx, k["rect"][1] - 6, 30, tracking=3.5)
            elif k["file"] in ("LP.png", "Hp.png"):
                # the two filter knobs sit close: nudge their names apart
                nudge = -7 if k["file"] == "Hp.png" else 6
                text(ctx, FONT_LABEL, k["label"], cx + nudge, 586, 21, tracking=0.8)
            else:
                text(ctx, FONT_LABEL, k["label"], cx, 510, 21, tracking=0.8)

        # switches
        bx, by, bw, bh = BOOST_RECT
        text(ctx, FONT_LABEL, "BOOST", bx + 54, by - 12, 24, tracking=2.5)
        # the Boost LED sits right of the lever, between its two positions
        text(ctx, FONT_SMALL, "HARD", bx + 104, by + 50, 15, alpha=0.85)
        text(ctx, FONT_SMALL, "SOFT", bx + 104, by + 122, 15, alpha=0.85)
        px, py, pw, ph = POWER_RECT
        text(ctx, FONT_LABEL, "POWER", px + pw / 2, py - 8, 24, tracking=2.5)
        lx, ly, lw, lh = LINK_RECT
        text(ctx, FONT_LABEL, "LINK", lx + lw / 2, ly - 9, 22, tracking=1.5)

        # the filter pair shares a printed header
        hx0, hx1, hy = 1150, 1360, 462
        tw = FONT_LABEL.width("FILTERS", 15, 3)
        text(ctx, FONT_LABEL, "FILTERS", (hx0 + hx1) / 2, hy + 5, 15, tracking=3, alpha=0.8)
        ctx.set_source_rgba(*INK, 0.45)
        ctx.set_line_width(1.5)
        for xa, xb in ((hx0, (hx0 + hx1) / 2 - tw / 2 - 10), ((hx0 + hx1) / 2 + tw / 2 + 10, hx1)):
            ctx.move_to(xa, hy)
            ctx.line_to(xb, hy)
            ctx.stroke()

        # rail captions for the preset keys
        text(ctx, FONT_SMALL, "PRESET", 913, 76, 12, alpha=0.7, tracking=2)
        text(ctx, FONT_SMALL, "SAVE", 1007, 76, 12, alpha=0.7, tracking=2)
        text(ctx, FONT_SMALL, "DELETE", 1060, 76, 12, alpha=0.7, tracking=2)
    return draw(W, H, fn)


def bezel_layer():
    def fn(ctx):
        # VU bezel: a black frame with a polished inner chamfer
        x, y, w, h = VU_RECT
        ox, oy, ow, oh = x - 14, y - 11, w + 28, h + 22
        ctx.save()
        rounded_rect(ctx, ox + 2, oy + 4, ow, oh, 16)
        ctx.set_source_rgba(0, 0, 0, 0.55)
        ctx.fill()
        ctx.restore()
        rounded_rect(ctx, ox, oy, ow, oh, 16)
        g = cairo.LinearGradient(0, oy, 0, oy + oh)
        g.add_color_stop_rgb(0, 0.30, 0.30, 0.31)
        g.add_color_stop_rgb(0.5, 0.11, 0.11, 0.12)
        g.add_color_stop_rgb(1, 0.06, 0.06, 0.065)
        ctx.set_source(g)
        ctx.fill()
        rounded_rect(ctx, ox + 1, oy + 1, ow - 2, oh - 2, 15)
        ctx.set_line_width(1.5)
        ctx.set_source_rgba(1, 1, 1, 0.18)
        ctx.stroke()
        rounded_rect(ctx, x - 4, y - 4, w + 8, h + 8, 6)
        g = cairo.LinearGradient(0, y - 4, 0, y + h + 4)
        g.add_color_stop_rgb(0, 0.05, 0.05, 0.05)
        g.add_color_stop_rgb(1, 0.62, 0.61, 0.58)
        ctx.set_source(g)
        ctx.fill()
        ctx.rectangle(x, y, w, h)
        ctx.set_source_rgb(0.02, 0.02, 0.02)
        ctx.fill()

        # preset window in the rail
        px, py, pw, ph = PRESET_BOX
        wx, wy, ww, wh = px - 12, 9, pw + 24, 60
        rounded_rect(ctx, wx, wy, ww, wh, 7)
        ctx.set_source_rgb(0.015, 0.02, 0.025)
        ctx.fill()
        rounded_rect(ctx, wx + 0.5, wy + 0.5, ww - 1, wh - 1, 7)
        g = cairo.LinearGradient(0, wy, 0, wy + wh)
        g.add_color_stop_rgba(0, 0, 0, 0, 0.9)
        g.add_color_stop_rgba(0.8, 1, 1, 1, 0.04)
        g.add_color_stop_rgba(1, 1, 1, 1, 0.22)
        ctx.set_source(g)
        ctx.set_line_width(1.5)
        ctx.stroke()
        # inner top shadow
        g = cairo.LinearGradient(0, wy, 0, wy + 14)
        g.add_color_stop_rgba(0, 0, 0, 0, 0.8)
        g.add_color_stop_rgba(1, 0, 0, 0, 0)
        rounded_rect(ctx, wx + 1, wy + 1, ww - 2, wh - 2, 6)
        ctx.set_source(g)
        ctx.fill()
        # faint glass sheen
        g = cairo.LinearGradient(wx, wy, wx + ww * 0.6, wy + wh)
        g.add_color_stop_rgba(0, 0.5, 0.7, 0.8, 0.06)
        g.add_color_stop_rgba(1, 0.5, 0.7, 0.8, 0.0)
        rounded_rect(ctx, wx + 2, wy + 2, ww - 4, wh - 4, 6)
        ctx.set_source(g)
        ctx.fill()

        # shallow wells under the preset keys
        for b in BUTTONS.values():
            x, y, w, h = b["rect"]
            cx, cy = x + w / 2, y + h / 2
            rounded_rect(ctx, cx - 18.5, cy - 18.5, 37, 37, 7)
            ctx.set_source_rgba(0, 0, 0, 0.7)
            ctx.fill()
    return draw(W, H, fn)


def hardware_layer():
    def fn(ctx):
        for (x, y, a) in [(22, 41, 0.3), (W - 22, 41, 1.1), (24, 106, 0.9), (W - 24, 106, 0.2),
                          (24, H - 22, 1.3), (W - 24, H - 22, 0.5)]:
            screw(ctx, x, y, 8.5, a)
    return draw(W, H, fn)


def background_layers():
    layers = [
        ("Panel", layer_enclosure()),
        ("Rail", layer_rail()),
        ("Bezels", bezel_layer()),
        ("Legend", label_layer()),
        ("Logo", logo_layer()),
        ("Hardware", hardware_layer()),
    ]
    return layers


def composite(layers):
    img = blank(W, H)
    for _, l in layers:
        img = over(img, l)
    return img


# ----------------------------------------------------------------------------
# Knobs (numpy, supersampled)

def knob_frames(k, back):
    """64 opaque RGB frames of knob k over the background crop."""
    fw, fh = k["frame"]
    x0, y0 = k["rect"][:2]
    crop = back[y0:y0 + fh, x0:x0 + fw].copy()
    s = SS
    R = k["r"] * s
    cx, cy = fw * s / 2.0, fh * s / 2.0
    yy, xx = np.mgrid[0:fh * s, 0:fw * s].astype(np.float32)
    dx, dy = xx + 0.5 - cx, yy + 0.5 - cy
    rr = np.hypot(dx, dy)
    phi = np.arctan2(dx, -dy)  # clockwise from 12 o'clock
    light = math.radians(-40)  # light from the upper left
    lam = np.cos(phi - light)

    r_cap = 0.70 * R
    r_ch = 0.76 * R

    # drop shadow (static), built at frame resolution
    disk = ((np.hypot(np.mgrid[0:fh, 0:fw][1] + 0.5 - fw / 2, np.mgrid[0:fh, 0:fw][0] + 0.5 - fh / 2))
            <= k["r"]).astype(np.float32)
    sd = k["r"] * 0.09
    sh_a = ndimage.gaussian_filter(ndimage.shift(disk, (k["r"] * 0.10, k["r"] * 0.05), order=1),
                                   sd, mode="constant") * 0.75
    sh_a2 = ndimage.gaussian_filter(disk, k["r"] * 0.03, mode="constant") * 0.45
    shadow = 1 - (1 - sh_a) * (1 - sh_a2)
    base = crop[..., :3] * (1 - shadow[..., None])

    # static shading of the skirt (knurled aluminium) and the cap (black)
    rn = np.random.default_rng(7).normal(size=4096).astype(np.float32)
    rn = np.convolve(rn, np.ones(5) / 5, mode="same")
    rings = rn[np.clip((rr / (R + 1) * 4000).astype(int), 0, 4095)]

    skirt_v = 0.50 + 0.22 * lam + 0.05 * np.cos(2 * (phi - light))
    edge = np.clip((rr - 0.94 * R) / (0.06 * R), 0, 1)
    skirt_v = skirt_v * (1 - 0.55 * edge)
    ch_t = np.clip((rr - r_cap) / (r_ch - r_cap), 0, 1)
    chamfer_v = 0.45 + 0.45 * lam
    cap_hi = np.exp(-(((dx + 0.30 * R) ** 2 + (dy + 0.36 * R) ** 2) / (2 * (0.30 * R) ** 2)))
    cap_v = 0.055 + 0.03 * np.cos(2 * (phi - light)) + 0.20 * cap_hi + 0.012 * rings
    cap_v += 0.05 * np.clip(1 - rr / r_cap, 0, 1)  # a slightly domed centre

    frames = []
    teeth = k["teeth"]
    pw = 0.085 * R  # pointer width
    for f in range(FRAMES):
        rot = pointer_angle(f / (FRAMES - 1))
        # knurl: ridges that turn with the knob, lit from the fixed light
        raw = np.cos(teeth * (phi - rot))
        ridge = np.sign(raw) * np.abs(raw) ** 0.35
        # each ridge has a face towards the light and one away from it
        face = np.sin(teeth * (phi - rot)) * np.sin(phi - light)
        sv = skirt_v + 0.09 * ridge * (0.4 + 0.6 * np.abs(lam)) + 0.06 * face
        # the grooves notch the outline a little
        inside = (rr <= R * (1 - 0.02 * (0.5 - 0.5 * raw))).astype(np.float32)
        v = np.where(rr < r_cap, cap_v, np.where(rr < r_ch, chamfer_v, sv))
        col = np.repeat(v[..., None], 3, -1)
        col[..., 2] *= 1.02
        # pointer: a painted line from the centre region out over the chamfer
        ux, uy = math.sin(rot), -math.cos(rot)
        along = dx * ux + dy * uy
        across = np.abs(-dx * uy + dy * ux)
        seg = (along > 0.22 * R) & (along < 0.90 * R) & (across < pw / 2)
        tipd = np.hypot(dx - ux * 0.90 * R, dy - uy * 0.90 * R)
        seg |= (tipd < pw / 2) & (along >= 0.90 * R)
        p = seg.astype(np.float32)
        ink = np.array([0.96, 0.93, 0.85], np.float32)
        col = col * (1 - p[..., None]) + ink * p[..., None]
        # a dark groove beside the pointer on the skirt gives it depth
        knob = np.concatenate([col * inside[..., None], inside[..., None]], -1)
        knob = downsample(knob, s)
        out = base * (1 - knob[..., 3:4]) + knob[..., :3]
        frames.append(out)
    return frames


def save_strip_palette(frames, path):
    strip = np.concatenate(frames, 0)
    im = Image.fromarray(rgb8(strip), "RGB")
    q = im.quantize(colors=256, method=Image.Quantize.LIBIMAGEQUANT, dither=Image.Dither.FLOYDSTEINBERG)
    write(path, png_bytes(q))
    return q


# ----------------------------------------------------------------------------
# VU meter

VU_DB = [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3, 4]
VU_PIVOT = (199.0, 324.0)
VU_SWEEP = math.radians(92.0)


def vu_angle(frame_pos):
    return -VU_SWEEP / 2 + VU_SWEEP * frame_pos / (FRAMES - 1)


def vu_pos_for_db(db):
    # frame k stands for the level 0.6 * k / 38, which lies in [k/64, (k+1)/64)
    return 38.0 * 10 ** (db / 20.0)


def vu_face():
    w, h = VU_RECT[2:]
    px, py = VU_PIVOT

    def fn(ctx):
        g = cairo.RadialGradient(w / 2, h * 0.80, 10, w / 2, h * 0.6, w * 0.75)
        g.add_color_stop_rgb(0, 1.0, 0.95, 0.80)
        g.add_color_stop_rgb(0.55, 0.95, 0.86, 0.65)
        g.add_color_stop_rgb(1, 0.66, 0.55, 0.36)
        ctx.set_source(g)
        ctx.paint()

        def polar(r, a):
            return px + r * math.sin(a), py - r * math.cos(a)

        r_arc = 226
        # scale arc: black to 0 dB, red beyond
        a0, a1, a2 = vu_angle(vu_pos_for_db(-20)), vu_angle(38), vu_angle(63)
        ctx.set_line_width(2.2)
        ctx.set_source_rgb(0.10, 0.08, 0.06)
        ctx.arc(px, py, r_arc, a0 - math.pi / 2, a1 - math.pi / 2)
        ctx.stroke()
        ctx.set_line_width(9)
        ctx.set_source_rgb(0.78, 0.12, 0.08)
        ctx.arc(px, py, r_arc + 4.5, a1 - math.pi / 2, a2 - math.pi / 2)
        ctx.stroke()
        ctx.set_line_width(2.2)
        ctx.arc(px, py, r_arc, a1 - math.pi / 2, a2 - math.pi / 2)
        ctx.stroke()

        for db in VU_DB:
            a = vu_angle(vu_pos_for_db(db))
            red = db > 0
            ctx.set_source_rgb(*(0.78, 0.12, 0.08) if red else (0.10, 0.08, 0.06))
            major = db in (-20, -10, -5, -3, 0, 3)
            ctx.set_line_width(2.6 if major else 1.8)
            ctx.move_to(*polar(r_arc, a))
            ctx.line_to(*polar(r_arc + (17 if major else 12), a))
            ctx.stroke()
            label = str(abs(db)) if db != 0 else "0"
            lx, ly = polar(r_arc + 30, a)
            ctx.save()
            ctx.translate(lx, ly)
            ctx.rotate(a)
            text(ctx, FONT_VU, label, 0, 7, 22 if major else 18,
                 colour=(0.78, 0.12, 0.08) if red else (0.10, 0.08, 0.06))
            ctx.restore()
        # percentage scale below the arc
        r2 = r_arc - 14
        ctx.set_source_rgb(0.10, 0.08, 0.06)
        ctx.set_line_width(1.4)
        ctx.arc(px, py, r2, vu_angle(0) - math.pi / 2, a1 - math.pi / 2)
        ctx.stroke()
        for pct in range(0, 101, 10):
            a = vu_angle(38 * pct / 100)
            ln = 8 if pct % 20 == 0 else 5
            ctx.move_to(*polar(r2, a))
            ctx.line_to(*polar(r2 - ln, a))
            ctx.stroke()
            if pct % 20 == 0 and pct:
                lx, ly = polar(r2 - 20, a)
                ctx.save()
                ctx.translate(lx, ly)
                ctx.rotate(a)
                text(ctx, FONT_SMALL, str(pct), 0, 5, 13, colour=(0.10, 0.08, 0.06), alpha=0.8)
                ctx.restore()
        # the big VU
        text(ctx, FONT_LOGO, "VU", w / 2, 190, 40, colour=(0.10, 0.08, 0.06), tracking=2)
        text(ctx, FONT_MAKER, "Quillhart", 22, h - 14, 17, colour=(0.10, 0.08, 0.06), align="left", alpha=0.75)
        text(ctx, FONT_SMALL, "0 VU = 0 dBFS", w - 22, h - 15, 12, colour=(0.10, 0.08, 0.06),
             align="right", alpha=0.75)

    return draw(w, h, fn)


def vu_overlay():
    w, h = VU_RECT[2:]
    px, py = VU_PIVOT

    def fn(ctx):
        # pivot shroud
        ctx.save()
        ctx.translate(px, py)
        ctx.scale(1.0, 0.62)
        ctx.arc(0, 0, 110, 0, 2 * math.pi)
        ctx.restore()
        g = cairo.LinearGradient(0, py - 70, 0, h)
        g.add_color_stop_rgb(0, 0.20, 0.20, 0.21)
        g.add_color_stop_rgb(0.3, 0.07, 0.07, 0.075)
        g.add_color_stop_rgb(1, 0.02, 0.02, 0.02)
        ctx.set_source(g)
        ctx.fill_preserve()
        ctx.set_source_rgba(1, 1, 1, 0.15)
        ctx.set_line_width(1.2)
        ctx.stroke()
        # inner shadow of the bezel on the face
        for i, a in enumerate(np.linspace(0.45, 0.0, 12)):
            ctx.rectangle(i + 0.5, i + 0.5, w - 2 * i - 1, h - 2 * i - 1)
            ctx.set_source_rgba(0, 0, 0, float(a) * 0.5)
            ctx.set_line_width(1)
            ctx.stroke()
        g = cairo.LinearGradient(0, 0, 0, 26)
        g.add_color_stop_rgba(0, 0, 0, 0, 0.40)
        g.add_color_stop_rgba(1, 0, 0, 0, 0)
        ctx.rectangle(0, 0, w, 26)
        ctx.set_source(g)
        ctx.fill()
        # glass glare
        ctx.move_to(0, 0)
        ctx.line_to(w * 0.55, 0)
        ctx.curve_to(w * 0.40, h * 0.25, w * 0.20, h * 0.45, 0, h * 0.55)
        ctx.close_path()
        g = cairo.LinearGradient(0, 0, w * 0.35, h * 0.4)
        g.add_color_stop_rgba(0, 1, 1, 1, 0.16)
        g.add_color_stop_rgba(1, 1, 1, 1, 0.0)
        ctx.set_source(g)
        ctx.fill()
    return draw(w, h, fn)


def vu_frames():
    w, h = VU_RECT[2:]
    face = vu_face()
    overlay = vu_overlay()
    px, py = VU_PIVOT
    frames = []
    for f in range(FRAMES):
        a = vu_angle(f)

        def needle(ctx, a=a):
            # tapered: wide enough at the base to read when the editor is small
            ctx.save()
            ctx.translate(px, py)
            ctx.rotate(a)
            ctx.move_to(-2.1, -60)
            ctx.line_to(-1.0, -244)
            ctx.arc(0, -244, 1.0, math.pi, 0)
            ctx.line_to(2.1, -60)
            ctx.close_path()
            ctx.set_source_rgb(0.05, 0.04, 0.04)
            ctx.fill()
            ctx.restore()
        nd = draw(w, h, needle)
        sh = shade(nd, 2.2, 5, 6, 0.45)
        img = over(over(over(face, sh), nd), overlay)
        frames.append(rgb8(img))
    return frames


# ----------------------------------------------------------------------------
# Buttons and switches (RGBA, two frames)

def power_frame(on):
    w, h = 115, 114
    cx, cy = w / 2, h / 2

    def body(ctx):
        # bezel ring
        g = cairo.LinearGradient(cx - 48, cy - 48, cx + 48, cy + 48)
        g.add_color_stop_rgb(0, 0.92, 0.92, 0.90)
        g.add_color_stop_rgb(0.5, 0.50, 0.50, 0.50)
        g.add_color_stop_rgb(1, 0.22, 0.22, 0.22)
        ctx.arc(cx, cy, 46, 0, 2 * math.pi)
        ctx.set_source(g)
        ctx.fill()
        ctx.arc(cx, cy, 40, 0, 2 * math.pi)
        ctx.set_source_rgb(0.03, 0.03, 0.03)
        ctx.fill()
        # light ring
        if on:
            ctx.arc(cx, cy, 37, 0, 2 * math.pi)
            ctx.set_source_rgb(1.0, 0.55, 0.12)
            ctx.set_line_width(4.5)
            ctx.stroke()
        else:
            ctx.arc(cx, cy, 37, 0, 2 * math.pi)
            ctx.set_source_rgb(0.22, 0.13, 0.07)
            ctx.set_line_width(4.5)
            ctx.stroke()
        # cap
        r = 32 if on else 33
        g = cairo.RadialGradient(cx - 10, cy - 12, 2, cx, cy, r)
        top = 0.30 if not on else 0.24
        g.add_color_stop_rgb(0, top, top, top * 1.02)
        g.add_color_stop_rgb(1, 0.07, 0.07, 0.075)
        ctx.arc(cx, cy + (1 if on else 0), r, 0, 2 * math.pi)
        ctx.set_source(g)
        ctx.fill()
        ctx.arc(cx, cy + (1 if on else 0), r - 0.5, 0, 2 * math.pi)
        ctx.set_source_rgba(1, 1, 1, 0.10)
        ctx.set_line_width(1)
        ctx.stroke()
        # power symbol
        col = (1.0, 0.66, 0.25) if on else (0.55, 0.53, 0.50)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_width(4.5)
        ctx.set_source_rgb(*col)
        ctx.arc(cx, cy + 2, 14, -math.pi / 2 + 0.65, 1.5 * math.pi - 0.65)
        ctx.stroke()
        ctx.move_to(cx, cy - 15)
        ctx.line_to(cx, cy + 1)
        ctx.stroke()

    b = draw(w, h, body)
    out = over(shade(b, 3.0, 2, 4, 0.7), b)
    if on:
        def glow(ctx):
            ctx.arc(cx, cy, 37, 0, 2 * math.pi)
            ctx.set_source_rgb(1.0, 0.55, 0.12)
            ctx.set_line_width(6)
            ctx.stroke()
        gl = blur(draw(w, h, glow), 4.0) * 0.9
        out = gl + out * (1 - gl[..., 3:4])
        out = over(out, b * 0)  # keep alpha premultiplied
        # the ring itself sits on top of its glow
        out = over(out, draw(w, h, lambda c: (c.arc(cx, cy, 37, 0, 2 * math.pi),
                                               c.set_source_rgb(1.0, 0.78, 0.45),
                                               c.set_line_width(2.0), c.stroke())))
    return out


def boost_frame(on):
    w, h = 124, 153
    cx, cy = 54, 80

    def body(ctx):
        # hex nut on a bushing
        ctx.save()
        ctx.translate(cx, cy)
        ctx.new_path()
        for i in range(6):
            a = math.pi / 6 + i * math.pi / 3
            ctx.line_to(33 * math.cos(a), 33 * math.sin(a))
        ctx.close_path()
        g = cairo.LinearGradient(-33, -33, 33, 33)
        g.add_color_stop_rgb(0, 0.92, 0.92, 0.90)
        g.add_color_stop_rgb(0.5, 0.55, 0.55, 0.54)
        g.add_color_stop_rgb(1, 0.22, 0.22, 0.22)
        ctx.set_source(g)
        ctx.fill()
        ctx.arc(0, 0, 21, 0, 2 * math.pi)
        g = cairo.LinearGradient(0, -21, 0, 21)
        g.add_color_stop_rgb(0, 0.28, 0.28, 0.28)
        g.add_color_stop_rgb(1, 0.88, 0.88, 0.86)
        ctx.set_source(g)
        ctx.fill()
        ctx.arc(0, 0, 13, 0, 2 * math.pi)
        ctx.set_source_rgb(0.07, 0.07, 0.07)
        ctx.fill()
        ctx.restore()

    def bat(ctx):
        # the lever, seen from the front: tapered from the bushing to a ball
        d = -1 if on else 1
        tip_y = cy + d * 60
        ctx.move_to(cx - 7.5, cy)
        ctx.line_to(cx - 11, tip_y)
        ctx.line_to(cx + 11, tip_y)
        ctx.line_to(cx + 7.5, cy)
        ctx.close_path()
        g = cairo.LinearGradient(cx - 11, 0, cx + 11, 0)
        g.add_color_stop_rgb(0, 0.32, 0.32, 0.32)
        g.add_color_stop_rgb(0.33, 0.98, 0.98, 0.96)
        g.add_color_stop_rgb(0.6, 0.60, 0.60, 0.60)
        g.add_color_stop_rgb(1, 0.22, 0.22, 0.22)
        ctx.set_source(g)
        ctx.fill()
        g = cairo.RadialGradient(cx - 4, tip_y - 4, 1, cx, tip_y, 13)
        g.add_color_stop_rgb(0, 1, 1, 1)
        g.add_color_stop_rgb(0.5, 0.72, 0.72, 0.72)
        g.add_color_stop_rgb(1, 0.28, 0.28, 0.28)
        ctx.arc(cx, tip_y, 13, 0, 2 * math.pi)
        ctx.set_source(g)
        ctx.fill()

    nut = draw(w, h, body)
    lever = draw(w, h, bat)
    out = over(shade(nut, 2.5, 2, 4, 0.7), nut)
    out = over(out, shade(lever, 3.0, 3, 6, 0.6))
    out = over(out, lever)
    lx, ly = 104, cy

    def led(ctx):
        ctx.arc(lx, ly, 8.5, 0, 2 * math.pi)
        ctx.set_source_rgb(0.05, 0.05, 0.05)
        ctx.fill()
        g = cairo.RadialGradient(lx - 2, ly - 2, 0.5, lx, ly, 7)
        if on:
            g.add_color_stop_rgb(0, 1.0, 0.92, 0.75)
            g.add_color_stop_rgb(0.5, 1.0, 0.40, 0.10)
            g.add_color_stop_rgb(1, 0.75, 0.14, 0.05)
        else:
            g.add_color_stop_rgb(0, 0.45, 0.28, 0.24)
            g.add_color_stop_rgb(1, 0.16, 0.05, 0.04)
        ctx.arc(lx, ly, 7, 0, 2 * math.pi)
        ctx.set_source(g)
        ctx.fill()
    if on:
        gl = blur(draw(w, h, lambda c: (c.arc(lx, ly, 8, 0, 2 * math.pi), c.set_source_rgb(1, 0.35, 0.1), c.fill())), 5) * 0.9
        out = gl + out * (1 - gl[..., 3:4])
    out = over(out, draw(w, h, led))
    return out


def link_frame(on):
    w, h = 150, 96

    def fn(ctx):
        rounded_rect(ctx, 3, 3, w - 6, h - 6, 40)
        g = cairo.LinearGradient(0, 0, 0, h)
        g.add_color_stop_rgb(0, 0.80, 0.80, 0.78)
        g.add_color_stop_rgb(1, 0.25, 0.25, 0.25)
        ctx.set_source(g)
        ctx.fill()
        rounded_rect(ctx, 13, 13, w - 26, h - 26, 30)
        if on:
            g = cairo.RadialGradient(w / 2, h * 0.4, 4, w / 2, h / 2, w * 0.5)
            g.add_color_stop_rgb(0, 1.0, 0.86, 0.55)
            g.add_color_stop_rgb(0.6, 1.0, 0.60, 0.15)
            g.add_color_stop_rgb(1, 0.75, 0.35, 0.05)
        else:
            g = cairo.LinearGradient(0, 13, 0, h - 13)
            g.add_color_stop_rgb(0, 0.10, 0.09, 0.08)
            g.add_color_stop_rgb(1, 0.22, 0.19, 0.16)
        ctx.set_source(g)
        ctx.fill()
        # chain link glyph
        ctx.set_line_width(9)
        ctx.set_source_rgba(*((0.35, 0.15, 0.02) if on else (0.45, 0.42, 0.38)), 1)
        for ox in (-17, 17):
            rounded_rect(ctx, w / 2 + ox - 22, h / 2 - 13, 44, 26, 13)
            ctx.stroke()
        # gloss
        rounded_rect(ctx, 20, 16, w - 40, 22, 11)
        g = cairo.LinearGradient(0, 16, 0, 38)
        g.add_color_stop_rgba(0, 1, 1, 1, 0.45 if on else 0.18)
        g.add_color_stop_rgba(1, 1, 1, 1, 0)
        ctx.set_source(g)
        ctx.fill()
    return draw(w, h, fn)


def preset_frame(kind, down):
    w, h = 60, 60
    cx, cy = w / 2, h / 2

    def fn(ctx):
        s = 40
        x0, y0 = cx - s / 2, cy - s / 2 + (1.5 if down else 0)
        rounded_rect(ctx, x0, y0, s, s, 8)
        g = cairo.LinearGradient(0, y0, 0, y0 + s)
        if down:
            g.add_color_stop_rgb(0, 0.13, 0.13, 0.14)
            g.add_color_stop_rgb(1, 0.20, 0.20, 0.21)
        else:
            g.add_color_stop_rgb(0, 0.36, 0.36, 0.37)
            g.add_color_stop_rgb(1, 0.16, 0.16, 0.17)
        ctx.set_source(g)
        ctx.fill()
        rounded_rect(ctx, x0 + 0.75, y0 + 0.75, s - 1.5, s - 1.5, 7.5)
        ctx.set_source_rgba(1, 1, 1, 0.10 if down else 0.22)
        ctx.set_line_width(1.5)
        ctx.stroke()
        col = AMBER if down else INK
        ctx.set_source_rgb(*col)
        ox, oy = cx, cy + (1.5 if down else 0)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        if kind == "prev":
            ctx.move_to(ox + 6, oy - 10)
            ctx.line_to(ox - 8, oy)
            ctx.line_to(ox + 6, oy + 10)
            ctx.close_path()
            ctx.fill()
        elif kind == "next":
            ctx.move_to(ox - 6, oy - 10)
            ctx.line_to(ox + 8, oy)
            ctx.line_to(ox - 6, oy + 10)
            ctx.close_path()
            ctx.fill()
        elif kind == "save":
            # arrow into a tray
            ctx.set_line_width(4)
            ctx.move_to(ox, oy - 12)
            ctx.line_to(ox, oy + 3)
            ctx.stroke()
            ctx.move_to(ox - 7, oy - 3)
            ctx.line_to(ox, oy + 4)
            ctx.line_to(ox + 7, oy - 3)
            ctx.stroke()
            ctx.move_to(ox - 11, oy + 3)
            ctx.line_to(ox - 11, oy + 11)
            ctx.line_to(ox + 11, oy + 11)
            ctx.line_to(ox + 11, oy + 3)
            ctx.stroke()
        else:
            ctx.set_line_width(4.5)
            ctx.move_to(ox - 9, oy - 9)
            ctx.line_to(ox + 9, oy + 9)
            ctx.move_to(ox + 9, oy - 9)
            ctx.line_to(ox - 9, oy + 9)
            ctx.stroke()
    b = draw(w, h, fn)
    if not down:
        b = over(shade(b, 1.5, 0, 2, 0.6), b)
    return b


def save_rgba_strip(frames, path):
    strip = np.concatenate(frames, 0)
    write(path, png_bytes(Image.fromarray(rgba8(strip), "RGBA")))
    return strip


# ----------------------------------------------------------------------------
# Image-editor document and previews

def write_pxd(layers, path):
    manifest = {
        "format": "morvane-layered-image",
        "version": 1,
        "width": W,
        "height": H,
        "layers": [],
    }
    members = []
    for i, (name, img) in enumerate(layers):
        fname = f"layers/{i:02d}-{name.lower()}.png"
        members.append((fname, png_bytes(Image.fromarray(rgba8(img), "RGBA"))))
        manifest["layers"].append({"name": name, "file": fname, "x": 0, "y": 0,
                                   "width": W, "height": H, "opacity": 1.0,
                                   "blend": "normal", "visible": True})
    manifest["layers"].reverse()  # top layer first, as editors list them
    members.insert(0, ("manifest.json", json.dumps(manifest, indent=2).encode() + b"\n"))
    members.append(("preview.png", png_bytes(Image.fromarray(rgb8(composite(layers)), "RGB"))))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in members:
            zi = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            zi.compress_type = zipfile.ZIP_STORED if name.endswith(".png") else zipfile.ZIP_DEFLATED
            zi.external_attr = 0o644 << 16
            z.writestr(zi, data)
    write(path, out.getvalue())


def preview(back_rgb, knob_strips, buttons, knob_frame, vu_frame, button_frame, path):
    """The background with one frame of every strip at its design rectangle,
    as the editor shows it at design size."""
    img = Image.fromarray(back_rgb, "RGB").convert("RGBA")
    for k, strip in zip(KNOBS, knob_strips):
        fw, fh = k["frame"]
        fr = strip.convert("RGB").crop((0, knob_frame * fh, fw, knob_frame * fh + fh))
        img.paste(fr, k["rect"][:2])
    img.paste(Image.fromarray(vu_frame, "RGB"), VU_RECT[:2])
    for rect, strip in buttons:
        fh = strip.shape[0] // 2
        fr = Image.fromarray(rgba8(strip[button_frame * fh:(button_frame + 1) * fh]), "RGBA")
        img.alpha_composite(fr.resize((rect[2], rect[3]), Image.LANCZOS), rect[:2])
    img.alpha_composite(Image.fromarray(rgba8(preset_bar_mock()), "RGBA"))
    write(path, png_bytes(img.convert("RGB")))


FONT_PRESET = GlyphFont("/usr/share/fonts/truetype/lato/Lato-Regular.ttf")


def preset_bar_mock():
    """What the preset box draws over the background (preview only): the
    preset name at height 30 in white, left in the box, and the box's arrow."""
    x, y, w, h = PRESET_BOX

    def fn(ctx):
        size = 30 * FONT_PRESET.upm / (FONT_PRESET.tt["hhea"].ascent - FONT_PRESET.tt["hhea"].descent)
        base = y + h / 2 + FONT_PRESET.cap_height(size) / 2
        text(ctx, FONT_PRESET, "Default", x + 6, base, size, colour=(1, 1, 1), align="left")
        ax, cy = x + w - 30, y + h / 2
        ctx.move_to(ax + 3, cy - 2)
        ctx.line_to(ax + 10, cy + 3)
        ctx.line_to(ax + 17, cy - 2)
        ctx.set_source_rgba(1, 1, 1, 0.9)
        ctx.set_line_width(2)
        ctx.stroke()
    return draw(W, H, fn)


def main():
    RES.mkdir(exist_ok=True)
    layers = background_layers()
    back = composite(layers)
    back_rgb = rgb8(back)
    write(RES / "morvane_back.png", png_bytes(Image.fromarray(back_rgb, "RGB")))
    write_pxd(layers, RES / "morvane_back.pxd")
    back_f = back_rgb.astype(np.float32) / 255.0

    strips = []
    for k in KNOBS:
        frames = knob_frames(k, back_f)
        strips.append(save_strip_palette(frames, RES / k["file"]))

    vu = vu_frames()
    write(RES / "VU.png", png_bytes(Image.fromarray(np.concatenate(vu, 0), "RGB")))

    # toggles: upper frame on, lower frame off; push buttons: upper released, lower held
    power = save_rgba_strip([power_frame(True), power_frame(False)], RES / "Power_mrv.png")
    boost = save_rgba_strip([boost_frame(True), boost_frame(False)], RES / "SWITCH.png")
    link = save_rgba_strip([link_frame(True), link_frame(False)], RES / "link_button.png")
    pushes = []
    for kind, b in BUTTONS.items():
        strip = save_rgba_strip([preset_frame(kind, False), preset_frame(kind, True)], RES / b["file"])
        pushes.append(strip)

    fonts.write_fonts(RES, write)

    # previews: frame 0 of everything (knobs at minimum, meter at rest,
    # switches on, keys released); then knobs half way, the meter at 0 dB,
    # switches off and keys held
    buttons = [(b["rect"], strip) for b, strip in zip(BUTTONS.values(), pushes)]
    buttons += [(LINK_RECT, link), (BOOST_RECT, boost), (POWER_RECT, power)]
    preview(back_rgb, strips, buttons, 0, vu[0], 0, DOCS / "editor-preview.png")
    preview(back_rgb, strips, buttons, FRAMES // 2, vu[38], 1, DOCS / "editor-preview-mid.png")

    for p in _written:
        print(f"{p.relative_to(REPO)}  {p.stat().st_size}")


if __name__ == "__main__":
    main()

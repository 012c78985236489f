"""Font resources: copied from Debian's free font packages, renamed to the
file names the plug-in embeds, with a few derived files (CFF-outline OpenType
conversions and a MacBinary font file).  Every output is a pure function of
the installed font files, so reruns give identical bytes."""

import binascii
import io
import struct
from pathlib import Path

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont

FONT_ROOT = Path("/usr/share/fonts")
DOC_ROOT = Path("/usr/share/doc")

LATO = FONT_ROOT / "truetype/lato"
ROBOTO = FONT_ROOT / "truetype/roboto/unhinted/RobotoTTF"
DSEG = FONT_ROOT / "truetype/dseg"
COMFORTAA = FONT_ROOT / "truetype/comfortaa"

# Resource file name -> (source file, how it is made).
#   copy: the package's file unchanged
#   cff:  outlines converted to PostScript (CFF) curves, renamed (family, style)
FONT_FILES = [
    ("basic_sans_serif_7.ttf", LATO / "Lato-Regular.ttf", "copy", None),
    ("Techovier Black.ttf", ROBOTO / "Roboto-Black.ttf", "copy", None),
    ("Techovier Bold.otf", ROBOTO / "Roboto-Bold.ttf", "cff", ("Techovier", "Bold")),
    ("Techovier Light.ttf", ROBOTO / "Roboto-Light.ttf", "copy", None),
    ("Techovier Thin.ttf", ROBOTO / "Roboto-Thin.ttf", "copy", None),
    ("Techovier.ttf", ROBOTO / "Roboto-Regular.ttf", "copy", None),
    ("01 Digit.ttf", DSEG / "DSEG7Classic-Bold.ttf", "copy", None),
    ("CHUBBYCHOO-SEMIBOLD.OTF", COMFORTAA / "Comfortaa-Bold.ttf", "cff", ("Chubbychoo", "SemiBold")),
]

MACBINARY_FILE = "01_Digit.mtt"
MACBINARY_SOURCE = "01 Digit.ttf"
MACBINARY_NAME = "01 Digit"

LICENSES = [
    ("LICENSE-Lato.txt", "fonts-lato", ["basic_sans_serif_7.ttf"],
     "Lato Regular, unchanged.", None),
    ("LICENSE-Roboto.txt", "fonts-roboto-unhinted",
     ["Techovier.ttf", "Techovier Thin.ttf", "Techovier Light.ttf",
      "Techovier Bold.otf", "Techovier Black.ttf"],
     "Roboto Thin, Light, Regular and Black, unchanged.  Techovier Bold.otf is "
     "Roboto Bold with its outlines converted from TrueType to PostScript (CFF) "
     "curves, reduced to the Latin-1 character set and renamed \"Techovier\" "
     "(a modification in the sense of the Apache License, section 4).",
     "/usr/share/common-licenses/Apache-2.0"),
    ("LICENSE-DSEG.txt", "fonts-dseg", ["01 Digit.ttf", "01_Digit.mtt"],
     "DSEG7 Classic Bold, unchanged; 01_Digit.mtt holds the same font file "
     "unchanged as an 'sfnt' resource of a MacBinary II file.", None),
    ("LICENSE-Comfortaa.txt", "fonts-comfortaa", ["CHUBBYCHOO-SEMIBOLD.OTF"],
     "Comfortaa Bold with its outlines converted from TrueType to PostScript "
     "(CFF) curves, reduced to the Latin-1 character set and renamed "
     "\"Chubbychoo\", as the Reserved Font Name \"Comfortaa\" may not be used "
     "by a modified version.", None),
]

LATIN1 = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + [
    0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC]


def _subset_latin(font):
    options = subset.Options()
    options.layout_features = ["kern", "liga", "calt", "ccmp", "locl", "mark", "mkmk"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    options.glyph_names = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=LATIN1)
    subsetter.subset(font)


def ttf_to_cff_otf(src_path, family, style):
    """Return the bytes of an OpenType font with CFF outlines made from the
    TrueType font at src_path, named family/style."""
    src = TTFont(str(src_path))
    _subset_latin(src)
    upm = src["head"].unitsPerEm
    order = src.getGlyphOrder()
    glyphs = src.getGlyphSet()
    hmtx = src["hmtx"].metrics

    char_strings, metrics = {}, {}
    for name in order:
        advance = hmtx[name][0]
        pen = T2CharStringPen(advance, glyphs)
        glyphs[name].draw(pen)
        char_strings[name] = pen.getCharString()
        bounds = BoundsPen(glyphs)
        glyphs[name].draw(bounds)
        metrics[name] = (advance, int(round(bounds.bounds[0])) if bounds.bounds else 0)

    ps_name = f"{family}-{style}"
    full_name = f"{family} {style}"
    fb = FontBuilder(upm, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(src.getBestCmap())
    fb.setupCFF(ps_name, {"FullName": full_name, "FamilyName": family,
                          "Weight": style, "version": "1.000"},
                char_strings, {})
    fb.setupHorizontalMetrics(metrics)
    hhea = src["hhea"]
    fb.setupHorizontalHeader(ascent=hhea.ascent, descent=hhea.descent, lineGap=hhea.lineGap)
    os2 = src["OS/2"]
    fb.setupOS2(
        version=4, usWeightClass=os2.usWeightClass, usWidthClass=os2.usWidthClass,
        fsType=0, fsSelection=os2.fsSelection, achVendID="QLHT",
        sTypoAscender=os2.sTypoAscender, sTypoDescender=os2.sTypoDescender,
        sTypoLineGap=os2.sTypoLineGap, usWinAscent=os2.usWinAscent,
        usWinDescent=os2.usWinDescent, sxHeight=getattr(os2, "sxHeight", 0),
        sCapHeight=getattr(os2, "sCapHeight", 0), panose=os2.panose,
        ulUnicodeRange1=os2.ulUnicodeRange1, ulUnicodeRange2=os2.ulUnicodeRange2,
        ulUnicodeRange3=os2.ulUnicodeRange3, ulUnicodeRange4=os2.ulUnicodeRange4,
        ulCodePageRange1=getattr(os2, "ulCodePageRange1", 1),
        ulCodePageRange2=getattr(os2, "ulCodePageRange2", 0))
    copyright_text = src["name"].getDebugName(0) or ""
    fb.setupNameTable({
        "copyright": copyright_text,
        "familyName": family if style in ("Regular", "Bold") else f"{family} {style}",
        "styleName": style if style in ("Regular", "Bold") else "Regular",
        "typographicFamily": family,
        "typographicSubfamily": style,
        "uniqueFontIdentifier": f"Quillhart: {full_name}: 1.000",
        "fullName": full_name,
        "psName": ps_name,
        "version": "Version 1.000",
        "licenseDescription": src["name"].getDebugName(13) or "",
    })
    fb.setupPost(italicAngle=src["post"].italicAngle,
                 underlinePosition=src["post"].underlinePosition,
                 underlineThickness=src["post"].underlineThickness)
    for tag in ("GDEF", "GPOS", "GSUB"):
        if tag in src:
            fb.font[tag] = src[tag]
    head = fb.font["head"]
    head.created = head.modified = MAC_FIXED_DATE
    head.macStyle = src["head"].macStyle
    out = io.BytesIO()
    fb.font.save(out, reorderTables=True)
    data = out.getvalue()
    # FontTools stamps "modified" with the current time unless told not to.
    check = TTFont(io.BytesIO(data), recalcTimestamp=False)
    check["head"].modified = check["head"].created
    out = io.BytesIO()
    check.recalcTimestamp = False
    check.save(out)
    return out.getvalue()


def _crc16_xmodem(data):
    return binascii.crc_hqx(data, 0)


def _pad128(data):
    return data + b"\0" * (-len(data) % 128)


def resource_fork(res_type, res_id, res_name, payload):
    """A classic Mac resource fork holding one resource."""
    data = struct.pack(">I", len(payload)) + payload
    name = res_name.encode("mac_roman")
    name_list = bytes([len(name)]) + name
    type_list = struct.pack(">H", 0) + res_type + struct.pack(">HH", 0, 2 + 8)
    ref_list = struct.pack(">hHB", res_id, 0, 0) + (0).to_bytes(3, "big") + b"\0\0\0\0"
    types_and_refs = type_list + ref_list
    data_offset = 256
    map_offset = data_offset + len(data)
    map_len = 28 + len(types_and_refs) + len(name_list)
    header = struct.pack(">IIII", data_offset, map_offset, len(data), map_len)
    res_map = (header + b"\0" * 4 + b"\0" * 2 + struct.pack(">H", 0)
               + struct.pack(">HH", 28, 28 + len(types_and_refs))
               + types_and_refs + name_list)
    assert len(res_map) == map_len
    return header + b"\0" * (256 - 16) + data + res_map


# 2001-01-01 00:00:00 in seconds since 1904-01-01: a fixed stamp keeps the file reproducible.
MAC_FIXED_DATE = 3061152000


def macbinary(file_name, file_type, creator, data_fork, rsrc_fork):
    name = file_name.encode("mac_roman")
    assert 1 <= len(name) <= 63
    h = bytearray(128)
    h[1] = len(name)
    h[2:2 + len(name)] = name
    h[65:69] = file_type
    h[69:73] = creator
    h[73] = 0  # Finder flags: none
    struct.pack_into(">I", h, 83, len(data_fork))
    struct.pack_into(">I", h, 87, len(rsrc_fork))
    struct.pack_into(">I", h, 91, MAC_FIXED_DATE)
    struct.pack_into(">I", h, 95, MAC_FIXED_DATE)
    h[122] = 129  # written for MacBinary II
    h[123] = 129  # readable by MacBinary II readers
    struct.pack_into(">H", h, 124, _crc16_xmodem(bytes(h[:124])))
    return bytes(h) + _pad128(data_fork) + _pad128(rsrc_fork)


def mac_font_file(ttf_bytes, name):
    """A Macintosh font suitcase in MacBinary II form holding the TrueType
    font as resource 'sfnt' 256, named after the font; empty data fork."""
    rsrc = resource_fork(b"sfnt", 256, name, ttf_bytes)
    return macbinary(name, b"FFIL", b"DMOV", b"", rsrc)


def _license_text(package, files, what, extra):
    lines = [
        "Font files in this folder: " + ", ".join(f'"{f}"' for f in files),
        f"Taken from the Debian package {package}: {what}",
        "The files are renamed to the names under which the plug-in embeds them.",
        "",
        f"The package's copyright file (/usr/share/doc/{package}/copyright) follows.",
        "=" * 72,
        "",
    ]
    text = "\n".join(lines) + (DOC_ROOT / package / "copyright").read_text(encoding="utf-8")
    if extra:
        text += "\n" + "=" * 72 + f"\nFull text of the licence ({extra}):\n\n"
        text += Path(extra).read_text(encoding="utf-8")
    return text


def write_fonts(res_dir, write):
    """write(path, bytes) is the caller's writer (it skips unchanged files)."""
    produced = {}
    for out_name, src, how, naming in FONT_FILES:
        if how == "copy":
            data = src.read_bytes()
        else:
            data = ttf_to_cff_otf(src, *naming)
        produced[out_name] = data
        write(res_dir / out_name, data)
    write(res_dir / MACBINARY_FILE, mac_font_file(produced[MACBINARY_SOURCE], MACBINARY_NAME))
    for lic_name, package, files, what, extra in LICENSES:
        write(res_dir / lic_name, _license_text(package, files, what, extra).encode("utf-8"))

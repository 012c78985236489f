"""Text as cairo paths, straight from the outlines of a font file, so the
lettering does not depend on the machine's font configuration."""

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont


class _CairoPen(BasePen):
    def __init__(self, glyph_set, ctx, x, y, scale):
        super().__init__(glyph_set)
        self.ctx, self.x, self.y, self.s = ctx, x, y, scale

    def _p(self, pt):
        return self.x + pt[0] * self.s, self.y - pt[1] * self.s

    def _moveTo(self, pt):
        self.ctx.move_to(*self._p(pt))

    def _lineTo(self, pt):
        self.ctx.line_to(*self._p(pt))

    def _curveToOne(self, p1, p2, p3):
        self.ctx.curve_to(*self._p(p1), *self._p(p2), *self._p(p3))

    def _closePath(self):
        self.ctx.close_path()

    def _endPath(self):
        pass


class GlyphFont:
    def __init__(self, path):
        self.tt = TTFont(str(path), lazy=True)
        self.glyphs = self.tt.getGlyphSet()
        self.cmap = self.tt.getBestCmap()
        self.upm = self.tt["head"].unitsPerEm
        os2 = self.tt["OS/2"]
        self.cap = getattr(os2, "sCapHeight", 0) or int(self.upm * 0.7)
        self.kern = self._pair_kerning()

    def _pair_kerning(self):
        """Plain pair kerning from the GPOS table's format-1 pair lookups."""
        pairs = {}
        if "GPOS" not in self.tt:
            return pairs
        gpos = self.tt["GPOS"].table
        for lookup in gpos.LookupList.Lookup:
            for sub in lookup.SubTable:
                if lookup.LookupType == 9:
                    sub = sub.ExtSubTable
                if getattr(sub, "LookupType", lookup.LookupType) != 2:
                    continue
                if sub.Format == 1:
                    firsts = sub.Coverage.glyphs
                    for first, pset in zip(firsts, sub.PairSet):
                        for rec in pset.PairValueRecord:
                            v = rec.Value1
                            if v is not None and getattr(v, "XAdvance", 0):
                                pairs.setdefault((first, rec.SecondGlyph), v.XAdvance)
                elif sub.Format == 2:
                    cov = sub.Coverage.glyphs
                    c1 = sub.ClassDef1.classDefs if sub.ClassDef1 else {}
                    c2 = sub.ClassDef2.classDefs if sub.ClassDef2 else {}
                    second_by_class = {}
                    for g, c in c2.items():
                        second_by_class.setdefault(c, []).append(g)
                    for first in cov:
                        rec1 = sub.Class1Record[c1.get(first, 0)]
                        for cls, rec2 in enumerate(rec1.Class2Record):
                            v = rec2.Value1
                            if v is None or not getattr(v, "XAdvance", 0) or cls == 0:
                                continue
                            for second in second_by_class.get(cls, []):
                                pairs.setdefault((first, second), v.XAdvance)
        return pairs

    def cap_height(self, size):
        return self.cap * size / self.upm

    def _names(self, text):
        return [self.cmap.get(ord(ch), ".notdef") for ch in text]

    def width(self, text, size, tracking=0.0):
        s = size / self.upm
        names = self._names(text)
        w = 0.0
        for i, n in enumerate(names):
            w += self.glyphs[n].width * s
            if i + 1 < len(names):
                w += self.kern.get((n, names[i + 1]), 0) * s + tracking
        return w

    def path(self, ctx, text, x, y, size, tracking=0.0, align="left"):
        """Add the outlines of text to ctx with its baseline at y; align
        left, center or right on x."""
        w = self.width(text, size, tracking)
        if align == "center":
            x -= w / 2
        elif align == "right":
            x -= w
        s = size / self.upm
        names = self._names(text)
        for i, n in enumerate(names):
            g = self.glyphs[n]
            g.draw(_CairoPen(self.glyphs, ctx, x, y, s))
            x += g.width * s
            if i + 1 < len(names):
                x += self.kern.get((n, names[i + 1]), 0) * s + tracking
        return w

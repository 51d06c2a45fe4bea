#!/usr/bin/python3
# Checks a written mosaic font with fontTools: glyph count, cmap subtables, maxp and outlines.
import logging
import sys
from fontTools.ttLib import TTFont

# The directory states padded table lengths and zero dates; fontTools only remarks on them.
logging.getLogger("fontTools").setLevel(logging.ERROR)

font = TTFont(sys.argv[1])
problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


order = font.getGlyphOrder()
check(len(order) == 135, "glyph count %d" % len(order))
f4 = font["cmap"].getcmap(3, 1)
f12 = font["cmap"].getcmap(3, 10)
check(f4 is not None and f4.format == 4, "format 4 subtable")
check(f12 is not None and f12.format == 12, "format 12 subtable")
gid = font.getGlyphID
check(gid(f4.cmap[0x2580]) == 1 and gid(f12.cmap[0x2580]) == 1, "U+2580 is glyph 1")
check(gid(f12.cmap[0x1FB00]) == 13, "U+1FB00 is glyph 13")
check(ord("A") not in f4.cmap and ord("A") not in f12.cmap, "a letter maps to glyph 0")
check(0xFFFF not in f4.cmap or gid(f4.cmap[0xFFFF]) == 0, "0xFFFF maps to glyph 0")
check(font["maxp"].maxPoints == 180 and font["maxp"].maxContours == 45, "maxp 180 and 45")
glyf = font["glyf"]
full = glyf[f12.cmap[0x2588]]
check((full.xMin, full.yMin, full.xMax, full.yMax) == (-8, -208, 608, 808), "full block bounds")
head = font["head"]
check((head.xMin, head.yMin, head.xMax, head.yMax) == (0, -200, 600, 800), "head bounds")
names = {r.nameID: r.toUnicode() for r in font["name"].names}
check(names.get(1) == "Orvik Mosaic" and names.get(6) == "OrvikMosaic-Regular", "names")
with open(sys.argv[1], "rb") as f:
    data = f.read()
sub = data[data.index(b"cmap") :]  # the directory entry
cmap_offset = int.from_bytes(sub[8:12], "big")
f4_at = cmap_offset + 20
seg_x2, search, selector, shift = (
    int.from_bytes(data[f4_at + k : f4_at + k + 2], "big") for k in (6, 8, 10, 12)
)
check((seg_x2, search, selector, shift) == (26, 16, 3, 10), "format 4 header %r" % ((seg_x2, search, selector, shift),))
total = sum(int.from_bytes(data[i : i + 4].ljust(4, b"\0"), "big") for i in range(0, len(data), 4))
check(total & 0xFFFFFFFF == 0xB1B0AFBA, "file checksum %08x" % (total & 0xFFFFFFFF))
print("\n".join(problems) if problems else "ok")

#!/usr/bin/python3
"""Writes src/authoring/ansi_display_glyphs.cpp: the 8x16 CP437 glyphs the sixel pictures of
.ans files are drawn with. Letters and signs are drawn from DejaVu Sans Mono Bold at four times
the size and boxed down; the line, block and shade characters are built so they fill their
cells edge to edge; a few glyphs are set by hand. Run it from the repository's root."""
from PIL import Image, ImageDraw, ImageFont

FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf'
PICTURES = ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼'

def cp437(code):
    if code < 32:
        return PICTURES[code]
    if code == 127:
        return '⌂'
    return bytes([code]).decode('cp437')

def drawn(ch, font):
    im = Image.new('L', (32, 64), 0)
    ImageDraw.Draw(im).text((16, 48), ch, font=font, fill=255, anchor='ms')
    small = im.resize((8, 16), Image.BOX)
    rows = []
    for y in range(16):
        v = 0
        for x in range(8):
            if small.getpixel((x, y)) > 100:
                v |= 0x80 >> x
        rows.append(v)
    return rows

# Arms of the line characters 179-218: (up, down, left, right), 1 single, 2 double.
BOX = {
    179: (1, 1, 0, 0), 180: (1, 1, 1, 0), 181: (1, 1, 2, 0), 182: (2, 2, 1, 0),
    183: (0, 2, 1, 0), 184: (0, 1, 2, 0), 185: (2, 2, 2, 0), 186: (2, 2, 0, 0),
    187: (0, 2, 2, 0), 188: (2, 0, 2, 0), 189: (2, 0, 1, 0), 190: (1, 0, 2, 0),
    191: (0, 1, 1, 0), 192: (1, 0, 0, 1), 193: (1, 0, 1, 1), 194: (0, 1, 1, 1),
    195: (1, 1, 0, 1), 196: (0, 0, 1, 1), 197: (1, 1, 1, 1), 198: (1, 1, 0, 2),
    199: (2, 2, 0, 1), 200: (2, 0, 0, 2), 201: (0, 2, 0, 2), 202: (2, 0, 2, 2),
    203: (0, 2, 2, 2), 204: (2, 2, 0, 2), 205: (0, 0, 2, 2), 206: (2, 2, 2, 2),
    207: (1, 0, 2, 2), 208: (2, 0, 1, 1), 209: (0, 1, 2, 2), 210: (0, 2, 1, 1),
    211: (2, 0, 0, 1), 212: (1, 0, 0, 2), 213: (0, 1, 0, 2), 214: (0, 2, 0, 1),
    215: (2, 2, 1, 1), 216: (1, 1, 2, 2), 217: (1, 0, 1, 0), 218: (0, 1, 0, 1),
}

def box(arms):
    up, down, left, right = arms
    px = [[0] * 8 for _ in range(16)]
    vdouble = 2 in (up, down)
    hdouble = 2 in (left, right)
    top = 5 if hdouble else 7
    bottom = 9 if hdouble else 7
    lft = 2 if vdouble else 3
    rgt = 5 if vdouble else 4
    def vline(col, y0, y1):
        for y in range(y0, y1 + 1):
            px[y][col] = 1
    def hline(row, x0, x1):
        for x in range(x0, x1 + 1):
            px[row][x] = 1
    for kind, ys in ((up, (0, bottom)), (down, (top, 15))):
        cols = {1: (3, 4), 2: (2, 5)}.get(kind, ())
        for c in cols:
            vline(c, *ys)
    for kind, xs in ((left, (0, rgt)), (right, (lft, 7))):
        rows = {1: (7,), 2: (5, 9)}.get(kind, ())
        for r in rows:
            hline(r, *xs)
    return [sum(0x80 >> x for x in range(8) if px[y][x]) for y in range(16)]

FIXED = {
    0: [0] * 16, 32: [0] * 16, 255: [0] * 16,
    1: [0x00, 0x00, 0x7e, 0x81, 0xa5, 0x81, 0x81, 0xa5, 0x99, 0x81, 0x81, 0x7e, 0, 0, 0, 0],
    65: [0x00, 0x00, 0x7c, 0xc6, 0xc6, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6, 0xc6, 0xc6, 0, 0, 0, 0],
    97: [0x00, 0x00, 0x00, 0x00, 0x00, 0x7c, 0x06, 0x7e, 0xc6, 0xc6, 0xc6, 0x7e, 0, 0, 0, 0],
    176: [0x11, 0x44] * 8, 177: [0x55, 0xaa] * 8, 178: [0xdd, 0x77] * 8,
    219: [0xff] * 16, 220: [0x00] * 8 + [0xff] * 8, 221: [0xf0] * 16,
    222: [0x0f] * 16, 223: [0xff] * 8 + [0x00] * 8,
    254: [0x00, 0x00, 0x00, 0x00, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0, 0, 0, 0, 0],
}

def main():
    font = ImageFont.truetype(FONT, 50)
    glyphs = []
    for code in range(256):
        if code in FIXED:
            rows = FIXED[code]
        elif code in BOX:
            rows = box(BOX[code])
        else:
            rows = drawn(cp437(code), font)
        glyphs.append(''.join('%02x' % r for r in rows))
    with open('src/authoring/ansi_display_glyphs.cpp', 'w') as out:
        out.write('// The 8x16 CP437 glyphs of the sixel pictures, one text of 32 hex digits a code '
                  '(rows top to\n// bottom, most significant bit leftmost). Written by '
                  'scripts/make_glyphs_8x16.py; the letters and\n// signs are drawn from DejaVu '
                  'Sans Mono Bold (Bitstream Vera and DejaVu licence).\n')
        out.write('#include "authoring/ansi_display_sixel.h"\n\n')
        out.write('// clang-format off\nconst char* const Glyph8x16Source[256] = {\n')
        for code, g in enumerate(glyphs):
            out.write('    "%s",  // %d\n' % (g, code))
        out.write('};\n// clang-format on\n')

main()

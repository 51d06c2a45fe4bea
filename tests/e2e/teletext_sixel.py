#!/usr/bin/python3
"""A sixel terminal caller: answers the terminal probes as a sixel-capable terminal (device
attributes with 4, an 8 x 16 cell size, the window size by telnet), logs on, opens the
teletext viewer on its fixture page 100, decodes every picture it receives with sixel2png and checks its
size and the pixels of chosen cells; then V switches to ANSI text and back.

Usage: teletext_sixel.py PORT HANDLE PASSWORD COLUMNS CELLW CELLH WORKDIR. CELLW x CELLH is
the page cell size the picture must have. Exit 0 when every check passed; otherwise the failed
check is printed and the exit code is 1."""
import os
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from teletext_mode7 import Line, log_on, without_telnet  # noqa: E402

DCS = b"\x1bP0;1;0q"
ST = b"\x1b\\"
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def fail(why):
    print("sixel: " + why)
    sys.exit(1)


def read_png(path):
    """Width, height and rows of (r, g, b) tuples of an 8-bit PNG (grey, RGB, palette, RGBA)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("not a PNG")
    at, idat, palette = 8, b"", []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if depth != 8:
        fail("PNG bit depth %d" % depth)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        pixels = []
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if colour == 3:
                pixels.append(palette[px[0]])
            elif colour in (0, 4):
                pixels.append((px[0],) * 3)
            else:
                pixels.append(tuple(px[:3]))
        rows.append(pixels)
    return width, height, rows


class Viewer:
    def __init__(self, line, workdir, w, h):
        self.line, self.workdir, self.w, self.h = line, workdir, w, h
        self.count = 0

    def press(self, key, seconds=10):
        """Sends the key and waits for the screen it brings: the status panel's last line."""
        self.line.send(key)
        self.line.until(b"back to the BBS", seconds)
        self.line.read_for(0.3)
        return without_telnet(self.line.data)

    def picture(self, screen):
        start = screen.rfind(DCS)
        if start < 0:
            fail("no picture in %r" % screen[-200:])
        end = screen.find(ST, start)
        if end < 0:
            fail("picture without its end")
        self.count += 1
        six = os.path.join(self.workdir, "page%d.six" % self.count)
        png = os.path.join(self.workdir, "page%d.png" % self.count)
        with open(six, "wb") as f:
            f.write(screen[start:end + 2])
        done = subprocess.run(["sixel2png", "-i", six, "-o", png], capture_output=True)
        if done.returncode != 0:
            fail("sixel2png: %r" % done.stderr)
        self.width, self.height, self.rows = read_png(png)
        return self

    def pixel(self, column, row, dx, dy):
        return self.rows[row * self.h + dy][column * self.w + dx]

    def lit(self, column, row):
        """How many pixels of the cell are not black."""
        return sum(self.pixel(column, row, dx, dy) != BLACK
                   for dy in range(self.h) for dx in range(self.w))


def check(ok, what):
    if not ok:
        fail(what)


def main():
    port, handle, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    columns, w, h, workdir = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]), sys.argv[7]
    line = Line(port)
    line.until(b"\x1b[16t")
    naws = bytes([255, 250, 31, columns >> 8, columns & 255, 0, 24, 255, 240])
    line.send("")
    line.sock.sendall(naws + b"\x1b[?62;4;22c\x1b[6;16;8t\x1b[24;%dR" % columns)
    log_on(line, handle, password)
    view = Viewer(line, workdir, w, h)
    screen = view.press("T")
    check(b"pictures off" in screen, "no V line in the panel")
    pic = view.picture(screen)
    check((pic.width, pic.height) == (40 * w, 24 * h),
          "picture %d x %d, not %d x %d" % (pic.width, pic.height, 40 * w, 24 * h))
    # Row 2: a contiguous mosaic with only its top-left sextant set.
    check(pic.pixel(1, 2, 0, 0) == WHITE, "mosaic top-left sextant not set")
    check(pic.pixel(1, 2, w - 1, 0) == BLACK, "mosaic top-right sextant set")
    check(pic.pixel(1, 2, 0, h - 1) == BLACK, "mosaic bottom-left sextant set")
    # Row 4: a separated full mosaic leaves a gap on the left of and below each sextant.
    check(pic.pixel(2, 4, 0, 0) == BLACK, "separated mosaic without its left gap")
    check(pic.pixel(2, 4, 1, 0) == WHITE, "separated mosaic sextant missing")
    check(pic.pixel(2, 4, 1, h // 3 - 1) == BLACK, "separated mosaic without its lower gap")
    check(pic.pixel(2, 4, w - 1, h - 2) == WHITE, "separated mosaic bottom-right missing")
    # Row 6: a double-height letter drawn over rows 6 and 7; row 7's own text is not drawn.
    check(pic.lit(1, 6) > 0 and pic.lit(1, 7) > 0, "double-height letter halves")
    check(pic.lit(10, 7) == 0, "row 7's own text drawn under a double-height row")
    # The same letter at normal height, on row 12, has fewer pixels than the two halves.
    check(pic.lit(1, 12) < pic.lit(1, 6) + pic.lit(1, 7), "double height not scaled")
    # Row 14: the DRCS glyph's top row, pixels 0 and 1 of 12 scaled to the cell.
    check(pic.pixel(1, 14, 0, 0) == WHITE, "DRCS pixel missing")
    check(pic.pixel(1, 14, w - 1, 0) == BLACK and pic.pixel(1, 14, 0, h - 1) == BLACK,
          "DRCS pixels where the glyph has none")
    # Row 9: concealed until ?.
    check(all(pic.lit(c, 9) == 0 for c in range(1, 7)), "concealed text shown")
    pic = view.picture(view.press("?"))
    check(sum(pic.lit(c, 9) for c in range(1, 7)) > 0, "revealed text not shown")

    # V: ANSI text, then pictures again.
    screen = view.press("V")
    check(DCS not in screen and b"pictures on" in screen and b"SECRET" in screen,
          "V did not switch to text")
    screen = view.press("V")
    check(DCS in screen and b"pictures off" in screen, "V did not switch pictures back on")
    line.send("Q")
    line.until(b"Main ")
    print("sixel: ok")


main()

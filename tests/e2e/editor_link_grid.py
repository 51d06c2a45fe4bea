#!/usr/bin/python3
# A known 1000-cell page as an online-editor link, and a check that a .tti file holds the same
# cells in rows 1-24 (row 0 is the header the board writes itself).
#   editor_link_grid.py link           prints the link
#   editor_link_grid.py check FILE     exit 0 when the file's first page holds the grid
import base64
import random
import sys


def grid():
    rnd = random.Random(39)
    cells = []
    for i in range(1000):
        cells.append(rnd.randrange(0, 128))
    return cells


def link(cells):
    bits = "".join(format(c, "07b") for c in cells)
    bits += "0" * (-len(bits) % 6)
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
    text = "".join(alphabet[int(bits[i:i + 6], 2)] for i in range(0, len(bits), 6))
    return "https://edit.tf/#0:" + text


def read_tti(path):
    rows = {}
    with open(path, "rb") as f:
        for raw in f.read().split(b"\r\n"):
            if raw.startswith(b"PN,") and rows:
                break
            if not raw.startswith(b"OL,"):
                continue
            _, number, rest = raw.split(b",", 2)
            if int(number) > 24:
                continue
            codes, i = [], 0
            while i < len(rest):
                b = rest[i]
                if b == 0x1B and i + 1 < len(rest):
                    codes.append(rest[i + 1] - 0x40)
                    i += 2
                    continue
                codes.append(b & 0x7F)
                i += 1
            rows[int(number)] = (codes + [32] * 40)[:40]
    return rows


def main():
    cells = grid()
    if sys.argv[1] == "link":
        print(link(cells))
        return 0
    rows = read_tti(sys.argv[2])
    bad = 0
    for r in range(1, 25):
        want = cells[r * 40:(r + 1) * 40]
        got = rows.get(r, [32] * 40)
        if want != got:
            print("row", r, "want", want, "got", got)
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Reads MESSAGES.DAT and CONTROL.DAT of a QWK packet by the format's tables and prints what
they hold as JSON; exits 1 with the reason when the blocks break the format.

usage: qwk_reader.py MESSAGES.DAT CONTROL.DAT
"""
import json
import sys


def fail(why):
    print(json.dumps({"error": why}))
    sys.exit(1)


def main():
    dat = open(sys.argv[1], "rb").read()
    control = open(sys.argv[2], "rb").read()
    if len(dat) % 128:
        fail("not whole blocks")
    out = {"block0": dat[:128].decode("cp437"), "messages": []}
    pos = 128
    while pos < len(dat):
        h = dat[pos:pos + 128]
        blocks = int(h[116:122].decode("ascii").strip())
        if blocks < 2 or pos + blocks * 128 > len(dat):
            fail("bad block count at %d" % pos)
        if h[122] != 0xE1 or h[125:127] != b"\0\0" or h[127:128] != b" ":
            fail("bad tail at %d" % pos)
        text = dat[pos + 128:pos + blocks * 128]
        body = text.rstrip(b" ")
        if not body.endswith(b"\xe3"):
            fail("text does not end in 0xE3 at %d" % pos)
        if (len(body) + 127) // 128 != blocks - 1:
            fail("blocks of blanks after the text at %d" % pos)
        if b"\r" in text or b"\n" in text:
            fail("CR or LF inside the text at %d" % pos)
        out["messages"].append({
            "status": h[0:1].decode("cp437"),
            "number": int(h[1:8].decode("ascii")),
            "date": h[8:16].decode("ascii"),
            "time": h[16:21].decode("ascii"),
            "to": h[21:46].decode("cp437").rstrip(" "),
            "from": h[46:71].decode("cp437").rstrip(" "),
            "subject": h[71:96].decode("cp437").rstrip(" "),
            "password": h[96:108].decode("ascii"),
            "reference": int(h[108:116].decode("ascii")),
            "blocks": blocks,
            "conference": h[123] | (h[124] << 8),
            "lines": body[:-1].decode("cp437").split("\u03c0"),
        })
        pos += blocks * 128
    if not control.endswith(b"\r\n"):
        fail("CONTROL.DAT does not end in CR LF")
    out["control"] = control[:-2].decode("cp437").split("\r\n")
    print(json.dumps(out))


if __name__ == "__main__":
    main()

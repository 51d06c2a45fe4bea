#!/usr/bin/python3
"""Writes a type-2 packet (FTS-0001 with the 2+ header) from the command line.

usage: fido_packet_write.py [--cp437] OUT ORIG DEST PASSWORD MESSAGE...
Each MESSAGE is "AREA|to|from|subject|msgid|body": an empty AREA makes netmail (with INTL),
else echomail in that echo with a SEEN-BY and PATH of the sender. Lines of the body are split
at "/". Addresses are zone:net/node. The texts are written in UTF-8 with a CHRS line, or with
--cp437 in CP437 with none, as older systems write them.
"""
import struct
import sys
import time


def addr(text):
    zone, rest = text.split(":")
    net, node = rest.split("/")
    return int(zone), int(net), int(node)


def header(orig, dest, password):
    oz, onet, onode = orig
    dz, dnet, dnode = dest
    t = time.gmtime()
    head = struct.pack("<12H", onode, dnode, t.tm_year, t.tm_mon - 1, t.tm_mday, t.tm_hour,
                       t.tm_min, t.tm_sec, 0, 2, onet, dnet)
    head += bytes([0xFE, 1]) + password.encode()[:8].ljust(8, b"\0")
    head += struct.pack("<4H", oz, dz, 0, 0x0100) + bytes([0, 1])
    head += struct.pack("<5H", 1, oz, dz, 0, 0) + b"\0\0\0\0"
    assert len(head) == 58
    return head


ENCODING = "utf-8"


def message(orig, dest, spec):
    area, to, frm, subject, msgid, body = spec.split("|", 5)
    oz, onet, onode = orig
    dz, dnet, dnode = dest
    out = struct.pack("<7H", 2, onode, dnode, onet, dnet, 0 if area else 1, 0)
    out += time.strftime("%d %b %y  %H:%M:%S").encode() + b"\0"
    for field in (to, frm, subject):
        out += field.encode(ENCODING) + b"\0"
    lines = []
    if area:
        lines.append("AREA:" + area)
    else:
        lines.append("\x01INTL %d:%d/%d %d:%d/%d" % (dz, dnet, dnode, oz, onet, onode))
    if msgid:
        lines.append("\x01MSGID: " + msgid)
    if ENCODING == "utf-8":
        lines.append("\x01CHRS: UTF-8 4")
    lines += body.split("/")
    if area:
        lines += ["--- writer", " * Origin: A peer (%d:%d/%d)" % orig,
                  "SEEN-BY: %d/%d" % (onet, onode), "\x01PATH: %d/%d" % (onet, onode)]
    out += ("\r".join(lines) + "\r").encode(ENCODING) + b"\0"
    return out


def main():
    global ENCODING
    args = sys.argv[1:]
    if args and args[0] == "--cp437":
        ENCODING = "cp437"
        args = args[1:]
    out, orig, dest, password = args[:4]
    o, d = addr(orig), addr(dest)
    data = header(o, d, password)
    for spec in args[4:]:
        data += message(o, d, spec)
    data += b"\0\0"
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()

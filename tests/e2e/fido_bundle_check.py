#!/usr/bin/python3
"""Checks an ArcMail bundle the board wrote, from the type-2 packet tables alone.

usage: fido_bundle_check.py BUNDLE OWN DEST PASSWORD MSGID
Prints "ok" and exits 0 when the header, the one packed message and its text are as the
tables say; otherwise prints what is wrong and exits 1.
"""
import struct
import sys
import zipfile


def addr(text):
    zone, rest = text.split(":")
    net, node = rest.split("/")
    return int(zone), int(net), int(node)


def main():
    bundle, own, dest, password, msgid = sys.argv[1:6]
    oz, onet, onode = addr(own)
    dz, dnet, dnode = addr(dest)
    problems = []
    with zipfile.ZipFile(bundle) as z:
        names = z.namelist()
        if len(names) != 1 or names[0] != bundle.rsplit("/", 1)[-1][:8] + ".pkt":
            problems.append("entries %r" % names)
        data = z.read(names[0])
    (orig_node, dest_node, year, month, day, hour, minute, second, baud, ptype, orig_net,
     dest_net) = struct.unpack_from("<12H", data, 0)
    prod_lo, rev_major = data[24], data[25]
    pw = data[26:34]
    qoz, qdz, aux, cap_swapped = struct.unpack_from("<4H", data, 34)
    prod_hi, rev_minor = data[42], data[43]
    cap, zone_o, zone_d, point_o, point_d = struct.unpack_from("<5H", data, 44)
    want = {
        "orig node": (orig_node, onode), "dest node": (dest_node, dnode),
        "type": (ptype, 2), "orig net": (orig_net, onet), "dest net": (dest_net, dnet),
        "product": (prod_lo, 0xFE), "old orig zone": (qoz, oz), "old dest zone": (qdz, dz),
        "capability copy": (cap_swapped, 0x0100), "capability": (cap, 1),
        "orig zone": (zone_o, oz), "dest zone": (zone_d, dz), "minor": (rev_minor, 2),
        "password": (pw, password.encode()[:8].ljust(8, b"\0")), "baud": (baud, 0),
        "month": (month < 12, True),
    }
    for name, (got, expected) in want.items():
        if got != expected:
            problems.append("%s: %r, not %r" % (name, got, expected))
    pos = 58
    mtype, m_on, m_dn, m_onet, m_dnet, attr, cost = struct.unpack_from("<7H", data, pos)
    if (mtype, m_on, m_dn, m_onet, m_dnet, attr) != (2, onode, dnode, onet, dnet, 0):
        problems.append("message header %r" % ((mtype, m_on, m_dn, m_onet, m_dnet, attr),))
    pos += 14
    fields = []
    for _ in range(5):
        end = data.index(b"\0", pos)
        fields.append(data[pos:end])
        pos = end + 1
    if len(fields[0]) != 19:
        problems.append("date %r" % fields[0])
    if data[pos:] != b"\0\0":
        problems.append("end marker %r" % data[pos:])
    text = fields[4].decode("utf-8")
    lines = text.split("\r")
    expect_lines = ["AREA:GENERAL", "\x01MSGID: " + msgid, "\x01PID: Orvik ",
                    "\x01TZUTC: ", "\x01CHRS: UTF-8 4", "--- Orvik ",
                    " * Origin: ", "SEEN-BY: ", "\x01PATH: %d/%d" % (onet, onode)]
    for start in expect_lines:
        if not any(line.startswith(start) for line in lines):
            problems.append("no line %r in %r" % (start, text))
    if lines[0] != "AREA:GENERAL":
        problems.append("first line %r" % lines[0])
    print("\n".join(problems) if problems else "ok")
    print("FROM " + fields[2].decode("utf-8"))
    print("SUBJECT " + fields[3].decode("utf-8"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Prints the packed messages of an ArcMail bundle (or a bare .pkt), one block each.

usage: fido_bundle_lines.py FILE
Each message prints "MSG orig-net/orig-node -> dest-net/dest-node to|from|subject", then
its text lines, a kludge's ^A shown as "@".
"""
import struct
import sys
import zipfile


def packets(path):
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as z:
            return [z.read(n) for n in z.namelist() if n.lower().endswith(".pkt")]
    with open(path, "rb") as f:
        return [f.read()]


def main():
    for data in packets(sys.argv[1]):
        pos = 58
        while pos + 14 <= len(data) and struct.unpack_from("<H", data, pos)[0] == 2:
            _, onode, dnode, onet, dnet, attr, cost = struct.unpack_from("<7H", data, pos)
            pos += 14
            fields = []
            for _ in range(5):
                end = data.index(b"\0", pos)
                fields.append(data[pos:end].decode("utf-8", "replace"))
                pos = end + 1
            print("MSG %d/%d -> %d/%d %s|%s|%s" % (onet, onode, dnet, dnode, fields[1],
                                                   fields[2], fields[3]))
            for line in fields[4].split("\r"):
                print(line.replace("\x01", "@"))


if __name__ == "__main__":
    main()

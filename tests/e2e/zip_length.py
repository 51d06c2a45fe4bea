#!/usr/bin/python3
"""Checks that a file is a zip that python3's zipfile reads whole and that it ends where the
zip's end record does (no padding after it).

Usage: zip_length.py FILE

Prints "ok <size> bytes, <n> entries" and exits 0, or the problem and exits 1.
"""
import struct
import sys
import zipfile

path = sys.argv[1]
data = open(path, "rb").read()
try:
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        names = z.namelist()
except zipfile.BadZipFile as e:
    print("not a zip: %s" % e)
    sys.exit(1)
if bad is not None:
    print("a bad entry: %s" % bad)
    sys.exit(1)
end = data.rfind(b"PK\x05\x06")
if end < 0 or end + 22 > len(data):
    print("no end record")
    sys.exit(1)
comment = struct.unpack("<H", data[end + 20:end + 22])[0]
if end + 22 + comment != len(data):
    print("%d bytes after the end record" % (len(data) - end - 22 - comment))
    sys.exit(1)
print("ok %d bytes, %d entries" % (len(data), len(names)))

"""Writes a small REP packet: one public reply to All in the given conference.

Usage: bbs_make_rep.py OUT.REP PACKET_ID CONFERENCE
"""
import struct
import sys
import zipfile

out, packet_id, conference = sys.argv[1], sys.argv[2], int(sys.argv[3])


def field(text, width):
    return text.encode("ascii")[:width].ljust(width, b" ")


text = "A reply from my offline reader.\xe3".encode("latin-1")
text = text.ljust((len(text) + 127) // 128 * 128, b" ")
header = (b" " + field(str(conference), 7) + field("12-19-26", 8) + field("09:00", 5) +
          field("All", 25) + field("Ann", 25) + field("Offline hello", 25) + field("", 12) +
          field("0", 8) + field(str(1 + len(text) // 128), 6) + b"\xe1" +
          struct.pack("<H", conference) + struct.pack("<H", 1) + b" ")
assert len(header) == 128
with zipfile.ZipFile(out, "w") as z:
    z.writestr(packet_id + ".MSG", field(packet_id, 128) + header + text)

#!/usr/bin/python3
"""Writes a REP reply file (<ID>.MSG) in the QWK block format, for the offline-mail tests.

usage: qwk_rep_writer.py OUT PACKET_ID AREA OTHER_MESSAGE [escapes]
  AREA is the area the public replies go to; OTHER_MESSAGE a message of another area.
  With "escapes" the file holds one public reply only, whose body clears the screen and sets
  the window title between its words.
"""
import sys


def field(text, width):
    data = text if isinstance(text, bytes) else text.encode("cp437")
    return data[:width].ljust(width, b" ")


def record(status, conference, to, subject, text, reference=0):
    if isinstance(text, str):
        text = text.encode("utf-8")
    blocks = (len(text) + 127) // 128 or 1
    text = text.ljust(blocks * 128, b" ")
    header = (status.encode() + field(str(conference), 7) + field("12-18-26", 8) +
              field("21:30", 5) + field(to, 25) + field("ANN", 25) + field(subject, 25) +
              field("", 12) + field(str(reference), 8) + field(str(blocks + 1), 6) +
              b"\xe1" + bytes([conference & 255, conference >> 8]) + b"\0\0 ")
    assert len(header) == 128
    return header + text


def main():
    out, packet_id, area, other = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    data = field(packet_id, 128)
    if sys.argv[5:] == ["escapes"]:
        # UTF-8 (the e-acute says so), the form whose control characters come through.
        data += record(" ", area, "ALL", "Painted", "before \x1b[2J\x1b]0;Owned title\x07"
                       "zanzibar after caf\u00e9\n")
        open(out, "wb").write(data)
        return
    data += record("*", 0, "SYSOP", "For the sysop", b"Private words\xe3for you\xe3")
    data += record(" ", area, "ALL", "Hello all", b"A public reply\xe3")
    data += record(" ", area, "CY", "Re: Elsewhere", b"Answering across areas\xe3", other)
    data += record(" ", area, "ALL", "short", "Subject: A subject far longer than the field\n\n"
                   "Body after the header line\n")
    data += record(" ", area, packet_id, "CONFIG", b"ADD 1\xe3")
    data += record(" ", area, "ALL", "UTF-8", "Caf\u00e9 \u20ac5\nzwei Zeilen\n")
    data += record(" ", area, "ALL", "CP437", b"Caf\x82\xe3line two\xe3")
    data += record("*", 0, "NOBODY HERE", "Lost", b"Nobody reads this\xe3")
    open(out, "wb").write(data)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A caller on a telnet socket it is handed (already at a screen), keeping what it shows on a
pyte terminal screen of 80 x 24, as a terminal would.

usage: pyte_caller.py FD STEP...
  k:TEXT   send TEXT ("\\r" style escapes allowed)
  w:TEXT   wait (10 s) until TEXT has come after what the last wait found (escape sequences
           and CRs taken out); exit 1 if it doesn't
  s:TEXT   the screen shows TEXT now (on one line of it); exit 1 if it doesn't
  n:TEXT   the screen does not show TEXT now; exit 1 if it does
The screen is printed at the end.
"""
import codecs
import re
import sys

import pyte

from fd_caller import ESCAPE_PATTERN, read_until, send_keys

IAC, SB, SE = 255, 250, 240
ESCAPES = re.compile(ESCAPE_PATTERN + r"|\r")


class Telnet:
    """Takes the telnet commands out of the bytes, keeping the data."""

    def __init__(self):
        self.state = 0

    def data(self, chunk):
        out = bytearray()
        for b in chunk:
            if self.state == 0:
                if b == IAC:
                    self.state = 1
                else:
                    out.append(b)
            elif self.state == 1:  # after IAC
                if b == IAC:
                    out.append(b)
                    self.state = 0
                elif b == SB:
                    self.state = 3
                elif 251 <= b <= 254:
                    self.state = 2
                else:
                    self.state = 0
            elif self.state == 2:  # the option of WILL, WONT, DO, DONT
                self.state = 0
            elif self.state == 3:  # inside a subnegotiation
                if b == IAC:
                    self.state = 4
            elif self.state == 4:
                self.state = 0 if b == SE else 3
        return bytes(out)


def main():
    fd = int(sys.argv[1])
    screen = pyte.Screen(80, 24)
    stream = pyte.Stream(screen)
    telnet = Telnet()
    utf8 = codecs.getincrementaldecoder("utf-8")("replace")
    since = ""  # text come since the last wait, as the screen was drawn from it

    def take(chunk):
        nonlocal since
        text = utf8.decode(telnet.data(chunk))
        stream.feed(text)
        since += text

    def pump(seconds, needle=None):
        return read_until(fd, seconds, 0.1,
                          lambda: needle is not None and needle in ESCAPES.sub("", since), take)

    def shown():
        return "\n".join(line.rstrip() for line in screen.display)

    # What came before this caller took the socket over is on the screen, but is not new.
    pump(0.3)
    since = ""
    code = 0
    for step in sys.argv[2:]:
        kind, _, arg = step.partition(":")
        if kind == "k":
            send_keys(fd, arg, "utf-8")
        elif kind == "w":
            if not pump(10, arg):
                print("NOT SEEN: " + arg)
                code = 1
                break
            # The next wait looks at what came after this text.
            visible = ESCAPES.sub("", since)
            since = visible[visible.index(arg) + len(arg):]
        elif kind in ("s", "n"):
            pump(0.05)
            if (arg in shown()) != (kind == "s"):
                print(("NOT ON SCREEN: " if kind == "s" else "ON SCREEN: ") + arg)
                code = 1
                break
    print(shown())
    sys.exit(code)


if __name__ == "__main__":
    main()

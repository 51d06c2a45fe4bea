#!/usr/bin/python3
"""Two callers of chess by mail on sockets they are handed (both at the main menu), each
keeping the screen it would show with pyte (80 x 24).

usage: board_games_callers.py FD_A FD_B STEP...
  a>TEXT   caller a (or b) types TEXT ("\\r" style escapes allowed)
  a?TEXT   wait (15 s) until TEXT is on a's screen; exit 1 if it never is
  a!TEXT   TEXT must not be on a's screen now; exit 1 if it is
  a=N:TEXT line N of a's screen must begin with TEXT
A failing step prints both screens.
"""
import os
import select
import sys
import time

import pyte


class Caller:
    def __init__(self, fd):
        self.fd = fd
        self.screen = pyte.Screen(80, 24)
        self.stream = pyte.ByteStream(self.screen)
        self.iac = b""

    def feed(self, chunk):
        # Telnet commands are taken out: IAC and the option bytes, or a whole subnegotiation.
        out = bytearray()
        data = self.iac + chunk
        self.iac = b""
        i = 0
        while i < len(data):
            c = data[i]
            if c != 255:
                out.append(c)
                i += 1
                continue
            if i + 1 >= len(data):
                self.iac = data[i:]
                break
            cmd = data[i + 1]
            if cmd == 255:
                out.append(255)
                i += 2
            elif cmd == 250:
                end = data.find(b"\xff\xf0", i)
                if end < 0:
                    self.iac = data[i:]
                    break
                i = end + 2
            elif cmd in (251, 252, 253, 254):
                if i + 2 >= len(data):
                    self.iac = data[i:]
                    break
                i += 3
            else:
                i += 2
        self.stream.feed(bytes(out))

    def text(self):
        return "\n".join(self.screen.display)


def pump(callers, seconds):
    end = time.time() + seconds
    while True:
        left = end - time.time()
        r, _, _ = select.select([c.fd for c in callers], [], [], max(0.0, min(0.1, left)))
        for c in callers:
            if c.fd in r:
                try:
                    chunk = os.read(c.fd, 65536)
                except BlockingIOError:
                    continue
                if chunk:
                    c.feed(chunk)
        if left <= 0 or not r:
            return


def main():
    callers = {"a": Caller(int(sys.argv[1])), "b": Caller(int(sys.argv[2]))}
    both = list(callers.values())
    pump(both, 0.3)
    for step in sys.argv[3:]:
        who, op, arg = step[0], step[1], step[2:]
        c = callers[who]
        ok = True
        if op == ">":
            os.write(c.fd, arg.encode("utf-8").decode("unicode_escape").encode("latin-1"))
            pump(both, 0.05)
        elif op == "?":
            end = time.time() + 15
            while arg not in c.text() and time.time() < end:
                pump(both, 0.2)
            ok = arg in c.text()
        elif op == "!":
            pump(both, 0.3)
            ok = arg not in c.text()
        elif op == "=":
            number, _, want = arg.partition(":")
            pump(both, 0.3)
            ok = c.screen.display[int(number)].startswith(want)
        if not ok:
            print("STEP FAILED: " + step)
            for name, x in callers.items():
                print("--- " + name + " ---\n" + x.text())
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

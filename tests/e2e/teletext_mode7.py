#!/usr/bin/python3
"""A BBC Mode 7 caller: stays silent through the terminal detection, answers 5 at the
terminal question, logs on, opens the teletext viewer and checks the page bytes it receives.

Usage: teletext_mode7.py PORT HANDLE PASSWORD. Exit 0 when every check passed; otherwise the
failed check is printed and the exit code is 1."""
import socket
import sys
import time

IAC = 255


class Line:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.data = b""

    def read_for(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.sock.settimeout(max(0.01, end - time.monotonic()))
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            self.data += chunk

    def until(self, needle, seconds=8):
        end = time.monotonic() + seconds
        while needle not in without_telnet(self.data):
            left = end - time.monotonic()
            if left <= 0:
                fail("never saw %r; got %r" % (needle, without_telnet(self.data)[-300:]))
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                fail("closed while waiting for %r" % needle)
            self.data += chunk

    def send(self, text):
        self.data = b""
        self.sock.sendall(text.encode("latin-1"))


def without_telnet(data):
    out = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        if b == IAC and i + 1 < len(data):
            verb = data[i + 1]
            if verb == IAC:
                out.append(IAC)
                i += 2
            elif verb == 250:  # subnegotiation up to IAC SE
                end = data.find(bytes([IAC, 240]), i)
                i = len(data) if end < 0 else end + 2
            elif verb >= 251:
                i += 3
            else:
                i += 2
        else:
            out.append(b)
            i += 1
    return bytes(out)


def fail(why):
    print("mode7: " + why)
    sys.exit(1)


def log_on(line, handle, password):
    """From the log-on prompt to the main menu, past any key prompts."""
    line.until(b"handle: ")
    line.send(handle + "\r")
    line.until(b"assword")
    line.send(password + "\r")
    for _ in range(10):
        line.read_for(1.5)
        text = without_telnet(line.data)
        if b"Main " in text:
            return
        if b"press a key" in text.lower():
            line.send(" ")
    fail("never reached the main menu")


def page_rows(line):
    """The 25 rows of the page just drawn: each must start with 31, 0, r."""
    line.until(b"\x1f\x00\x18")
    deadline = time.monotonic() + 5
    while True:
        data = without_telnet(line.data)
        start = data.rfind(b"\x1f\x00\x00")
        if start >= 0 and len(data) - start >= 25 * 3 + 999:
            break
        if time.monotonic() > deadline:
            fail("page incomplete: %r" % data[-200:])
        line.read_for(0.2)
    rows = []
    at = start
    for r in range(25):
        if data[at:at + 3] != bytes([31, 0, r]):
            fail("row %d does not start with 31,0,%d: %r" % (r, r, data[at:at + 3]))
        width = 39 if r == 24 else 40
        rows.append(data[at + 3:at + 3 + width])
        at += 3 + width
    return rows


def main():
    port, handle, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    line = Line(port)
    line.read_for(1.0)
    line.send("\r")
    line.until(b"WHICH? ")
    line.send("5")
    log_on(line, handle, password)
    line.send("T")
    rows = page_rows(line)
    if b"ORVIK TEST INDEX" not in rows[1]:
        fail("index row 1: %r" % rows[1])
    line.send("123")
    rows = page_rows(line)
    if rows[5][0] != 0x8D:
        fail("row 5 column 0 is %#x, not 0x8d" % rows[5][0])
    if rows[8][0] != 0x98 or b"SECRET ROW" not in rows[8]:
        fail("row 8 before reveal: %r" % rows[8])
    line.send("?")
    rows = page_rows(line)
    if rows[8][0] != 0x20:
        fail("row 8 after reveal starts with %#x" % rows[8][0])
    if any(b >= 0xA0 for row in rows for b in row):
        fail("a byte above 0x9f on the page")
    line.send("Q")
    line.until(b"Main ")
    print("mode7: ok")


if __name__ == "__main__":
    main()

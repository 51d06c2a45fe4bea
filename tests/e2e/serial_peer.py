#!/usr/bin/python3
"""The far end of a serial line for the end-to-end tests, over python3-serial.

    serial_peer.py direct PORT   an old computer on a cable: wakes the line, answers the
                                 terminal question, joins as a new user and logs off
    serial_peer.py modem PORT    a Hayes modem and its caller: OK to the init, RING, ATA,
                                 CONNECT 2400/ARQ, the same call, then the modem hang-up

Prints what went wrong and ends with 1; ends with 0 when everything came as expected.
"""
import sys
import time

import serial

PASSWORD = "secret99"


class Peer:
    def __init__(self, port):
        self.line = serial.Serial(port, 9600, timeout=0.01)
        self.seen = b""
        self.times = []  # (arrival time, bytes)

    def send(self, text):
        self.line.write(text.encode("latin-1"))
        self.line.flush()

    def read_some(self):
        got = self.line.read(4096)
        if got:
            self.seen += got
            self.times.append((time.monotonic(), got))
        return got

    def expect(self, needle, timeout=8.0):
        """Waits for needle in what comes after the last expect; drops what came before it."""
        needle = needle.encode("latin-1")
        deadline = time.monotonic() + timeout
        while needle not in self.seen:
            if time.monotonic() > deadline:
                fail("waited for %r, got %r" % (needle, self.seen[-600:]))
            self.read_some()
        at = self.seen.index(needle) + len(needle)
        self.seen = self.seen[at:]

    def answer(self, send, needle, timeout=8.0):
        self.seen = b""
        self.send(send)
        self.expect(needle, timeout)


def fail(text):
    print("serial peer: " + text, flush=True)
    sys.exit(1)


def terminal_and_join(peer, handle):
    # The probes end with the version line; a silent terminal then gets the question.
    peer.expect("Orvik ")
    peer.answer("\r", "WHICH? ")
    peer.answer("2", "Your handle: ")
    peer.answer("NEW\r", "Handle: ")
    peer.answer(handle + "\r", "Password (4 or more characters): ")
    peer.answer(PASSWORD + "\r", "The same again: ")
    peer.answer(PASSWORD + "\r", "Where are you calling from? ")
    peer.answer("Serialtown\r", "Choose U, C or A: ")
    peer.seen = b""
    peer.send("A")
    for _ in range(10):
        deadline = time.monotonic() + 1.5
        while b"Main " not in peer.seen and time.monotonic() < deadline:
            peer.read_some()
        if b"Main " in peer.seen:
            break
        if b"Press a key" in peer.seen:
            peer.seen = b""
            peer.send(" ")
    else:
        fail("never reached the main menu: %r" % peer.seen[-600:])
    peer.answer("G", "Log off now?")
    peer.seen = b""
    peer.send("Y")


def direct(port):
    peer = Peer(port)
    peer.send("x")
    terminal_and_join(peer, "Cable")
    peer.expect("Thanks for calling")


def modem(port):
    peer = Peer(port)
    peer.expect("ATZ\r", 20)  # the board may still be starting
    peer.send("\r\nOK\r\n")
    peer.answer("RING\r\n", "ATA\r")
    peer.seen = b""
    peer.send("\r\nCONNECT 2400/ARQ\r\n")
    terminal_and_join(peer, "Modem")

    # The goodbye goes out, then the hang-up: +++ 1.4 s after it, ATH0 1.1 s later, the init.
    peer.times = []
    deadline = time.monotonic() + 10
    while b"+++" not in peer.seen:
        if time.monotonic() > deadline:
            fail("no +++ after the log-off: %r" % peer.seen[-300:])
        peer.read_some()
    escaped = time.monotonic()
    before = [t for t, got in peer.times if b"+++" not in got]
    last_output = before[-1] if before else escaped
    peer.seen = peer.seen[peer.seen.index(b"+++") + 3:]
    time.sleep(0.4)
    peer.send("RING\r\n")  # the line is still hanging up: no answer
    peer.expect("ATH0\r", 4)
    hung_up = time.monotonic()
    peer.expect("ATZ\r", 1)
    time.sleep(0.5)
    peer.read_some()
    if b"ATA" in peer.seen:
        fail("a RING during the hang-up was answered")
    guard1 = escaped - last_output
    guard2 = hung_up - escaped
    print("serial peer: +++ %.2f s after the output, ATH0 %.2f s after +++" % (guard1, guard2))
    if not 1.2 <= guard1 <= 2.0:
        fail("+++ came %.2f s after the last output, not about 1.4 s" % guard1)
    if not 0.9 <= guard2 <= 1.6:
        fail("ATH0 came %.2f s after +++, not about 1.1 s" % guard2)
    peer.send("\r\nOK\r\n")
    peer.answer("RING\r\n", "ATA\r")  # ready for the next call


def main():
    if len(sys.argv) != 3:
        fail("usage: serial_peer.py direct|modem PORT")
    {"direct": direct, "modem": modem}[sys.argv[1]](sys.argv[2])
    print("serial peer: done", flush=True)


if __name__ == "__main__":
    main()

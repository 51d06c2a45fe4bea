#!/usr/bin/python3
"""A scripted BinkP peer: calls the board as a link with the plain password, offers files
with odd names and sizes, and prints what the board answered to each, one line a file.

usage: binkp_peer.py PORT ADDRESS PASSWORD
Prints "OK secure" (or what M_OK said), then for each offer "GOT <text>" or "SKIP <text>".
Exits 1 when the board ended the session with M_ERR.
"""
import socket
import sys


def frame(number, text):
    data = bytes([number]) + text
    return bytes([0x80 | (len(data) >> 8), len(data) & 0xFF]) + data


def data_frame(payload):
    return bytes([len(payload) >> 8, len(payload) & 0xFF]) + payload


def reader(sock):
    buf = b""
    while True:
        while len(buf) >= 2:
            head = (buf[0] << 8) | buf[1]
            length = head & 0x7FFF
            if len(buf) < 2 + length:
                break
            body, buf = buf[2:2 + length], buf[2 + length:]
            if head & 0x8000:
                yield body[0], body[1:].split(b"\0")[0]
        chunk = sock.recv(65536)
        if not chunk:
            return
        buf += chunk


OFFERS = [
    (b"../x 5 1700000000 0", b"hello"),
    (b".hidden 3 1700000000 0", b"dot"),
    (b"", b""),
    (b"bell\x07.pkt 1 1700000000 0", b"b"),
    (b"neg.pkt -1 1700000000 0", b"n"),
]


def main():
    port, address, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    frames = reader(sock)
    sock.sendall(frame(0, b"SYS scripted peer") + frame(1, address.encode()) +
                 frame(2, password.encode()))
    for number, text in frames:
        if number == 4:
            print("OK " + text.decode())
            break
        if number == 7:
            print("ERR " + text.decode())
            return 1
    answers = 0
    for name, payload in OFFERS:
        sock.sendall(frame(3, name) + (data_frame(payload) if payload else b""))
    sock.sendall(frame(5, b""))
    for number, text in frames:
        if number in (6, 10):
            print(("GOT " if number == 6 else "SKIP ") + text.decode("latin-1").replace("\x07", "^G"))
            answers += 1
        elif number == 7:
            print("ERR " + text.decode())
            return 1
        if answers == len(OFFERS):
            break
    sock.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# Opens COUNT gopher connections to 127.0.0.1:PORT at once, sends each its own selector
# ("/nothing-N", or "/areas" for every fourth), then reads every answer to the server's close.
# Prints each answer as "N <hex>" a line, in the order of N.
import socket
import sys

port, count = int(sys.argv[1]), int(sys.argv[2])
socks = [socket.create_connection(("127.0.0.1", port), timeout=20) for _ in range(count)]
for n, s in enumerate(socks):
    s.sendall((("/areas" if n % 4 == 0 else "/nothing-%d" % n) + "\r\n").encode())
for n, s in enumerate(socks):
    got = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        got += chunk
    s.close()
    print(n, got.hex())

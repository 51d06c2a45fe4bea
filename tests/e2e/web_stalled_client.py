#!/usr/bin/python3
"""A client that asks for a large answer and never reads it.

Usage: web_stalled_client.py PORT PATH

The server's side of the connection must stay open for most of a minute (no time-out while
the answer is still going out) and be closed within about 60 s of the last byte the socket
took, plus the socket layer's 5 s for a closed connection's queued tail. The state is read
from /proc/net/tcp, so the client never reads a byte. Prints the time it closed; exit 1 when
it closed too early or too late.
"""
import socket
import sys
import time

PORT, PATH = int(sys.argv[1]), sys.argv[2]
ESTABLISHED = "01"


def server_side_state(client_port):
    """The state of the server's socket of this connection; None once it has gone."""
    want_local, want_remote = "%04X" % PORT, "%04X" % client_port
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            local, remote, state = fields[1], fields[2], fields[3]
            if local.endswith(":" + want_local) and remote.endswith(":" + want_remote):
                return state
    return None


s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.connect(("127.0.0.1", PORT))
client_port = s.getsockname()[1]
s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % PATH).encode())
start = time.monotonic()
closed_at = None
while time.monotonic() - start < 80:
    if server_side_state(client_port) != ESTABLISHED:
        closed_at = time.monotonic() - start
        break
    time.sleep(0.25)
s.close()
if closed_at is None:
    print("still open after 80 s")
    sys.exit(1)
print("closed after %.1f s" % closed_at)
sys.exit(0 if 55 <= closed_at <= 72 else 1)

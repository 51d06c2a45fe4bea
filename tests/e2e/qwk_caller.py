#!/usr/bin/python3
"""A caller's side of the offline-mail screens on a socket it is handed (already at a screen).

usage: qwk_caller.py FD FOLDER STEP...
  k:TEXT   send TEXT ("\\x18" style escapes allowed)
  w:TEXT   wait (10 s) until TEXT shows in what came since the last wait; exit 1 if it doesn't
  rz       run lrzsz's rz -y in FOLDER on the socket
  sz:FILE  run lrzsz's sz FILE in FOLDER on the socket
  p:SECS   read for that long
Everything seen (escape sequences taken out, CR dropped) is printed at the end.
"""
import os
import re
import socket
import subprocess
import sys

from fd_caller import ESCAPE_PATTERN, read_until, send_keys

ESCAPES = re.compile(ESCAPE_PATTERN.encode())


def main():
    fd = int(sys.argv[1])
    folder = sys.argv[2]
    sock = socket.socket(fileno=fd)
    was_blocking = os.get_blocking(fd)
    seen = b""
    since = 0

    def take(chunk):
        nonlocal seen
        seen += chunk

    def read_for(seconds, needle=None):
        return read_until(fd, seconds, 0.2,
                          lambda: needle is not None and needle in visible(seen[since:]), take)

    def run(argv):
        os.set_blocking(fd, True)
        with open(os.path.join(folder, "peer.err"), "ab") as err:
            rc = subprocess.run(argv, stdin=fd, stdout=fd, stderr=err, cwd=folder,
                                timeout=120).returncode
        os.set_blocking(fd, was_blocking)
        return rc

    code = 0
    for step in sys.argv[3:]:
        kind, _, arg = step.partition(":")
        if kind == "k":
            send_keys(fd, arg, "latin-1")
        elif kind == "w":
            if not read_for(10, arg):
                print("NOT SEEN: " + arg)
                code = 1
                break
            since = len(seen)
        elif kind == "rz":
            since = len(seen)
            if run(["rz", "-y"]) != 0:
                print("rz failed")
                code = 1
                break
        elif kind == "sz":
            since = len(seen)
            if run(["sz", arg]) != 0:
                print("sz failed")
                code = 1
                break
        elif kind == "p":
            read_for(float(arg))
    sock.detach()
    sys.stdout.write(visible(seen))
    sys.exit(code)


def visible(data):
    return ESCAPES.sub(b"", data).replace(b"\r", b"").decode("utf-8", "replace")


if __name__ == "__main__":
    main()

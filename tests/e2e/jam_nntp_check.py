#!/usr/bin/python3
"""Serves a JAM base with Debian's jamnntpd and reads its first article with nntplib.

    jam_nntp_check.py <jam base, without extension> <group> <port> <work folder>

Prints "SUBJECT <subject>" (MIME words decoded, the bytes taken as UTF-8) and
"BODY <body lines joined by />"; exits 1 when jamnntpd doesn't serve the group."""
import email.header
import os
import socket
import subprocess
import sys
import time
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import nntplib  # noqa: E402

base, group, port, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
files = {"groups": f"{group} A 21:1/1 {base}\n", "allow": "127.0.0.1 * A\n", "users": ""}
for name, text in files.items():
    with open(os.path.join(work, name), "w") as f:
        f.write(text)
server = subprocess.Popen(
    ["/usr/sbin/jamnntpd", "-p", str(port), "-g", os.path.join(work, "groups"),
     "-a", os.path.join(work, "allow"), "-u", os.path.join(work, "users"),
     "-x", "/etc/jamnntpd.xlat", "-l", os.path.join(work, "jamnntpd.log"), "-noecholog"],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    deadline = time.time() + 15
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if time.time() > deadline:
                print("jamnntpd never listened")
                sys.exit(1)
            time.sleep(0.1)
    news = nntplib.NNTP("127.0.0.1", port, timeout=15)
    _, count, first, _, _ = news.group(group)
    if count < 1:
        print("no articles in", group)
        sys.exit(1)
    _, info = news.article(first)
    news.quit()
    lines = [line.decode("utf-8", "replace") for line in info.lines]
    blank = lines.index("")
    headers, body = lines[:blank], lines[blank + 1:]
    raw = next(h[len("Subject: "):] for h in headers if h.startswith("Subject: "))
    subject = "".join(
        part.decode("utf-8", "replace") if isinstance(part, bytes) else part
        for part, _ in email.header.decode_header(raw))
    print("SUBJECT " + subject)
    print("BODY " + "/".join(body))
finally:
    server.terminate()
    server.wait(timeout=10)

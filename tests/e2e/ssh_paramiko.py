#!/usr/bin/python3
"""Drives the board's SSH server with paramiko, a second independent client.

Usage: ssh_paramiko.py PORT HANDLE PASSWORD
Prints one "ok: ..." line per check that passed and "FAIL: ..." for one that did not; exits 1
after a failure. The six wrong passwords come last: they may get the address banned.
"""
import logging
import re
import socket
import sys
import time

import paramiko

PORT, HANDLE, PASSWORD = int(sys.argv[1]), sys.argv[2], sys.argv[3]
failed = False


class Records(logging.Handler):
    def __init__(self):
        super().__init__()
        self.lines = []

    def emit(self, record):
        self.lines.append(record.getMessage())


records = Records()
logging.getLogger("paramiko").addHandler(records)
logging.getLogger("paramiko").setLevel(logging.DEBUG)


def check(what, ok, detail=""):
    global failed
    print(("ok: " if ok else "FAIL: ") + what + ("" if ok else " " + str(detail)), flush=True)
    if not ok:
        failed = True


def transport():
    sock = socket.create_connection(("127.0.0.1", PORT), timeout=10)
    t = paramiko.Transport(sock)
    t.get_security_options().kex = ("curve25519-sha256@libssh.org",)
    t.start_client(timeout=10)
    return t


def visible(data):
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data)


def read_until(ch, text, seconds=10):
    """What came until the text showed (escape sequences taken out), or after the time-out."""
    seen = b""
    end = time.time() + seconds
    while time.time() < end:
        if ch.recv_ready():
            seen += ch.recv(65536)
            if text in visible(seen):
                return visible(seen)
        else:
            time.sleep(0.02)
    return visible(seen)


def shell(t, width=80, height=24):
    ch = t.open_session()
    ch.get_pty(term="xterm", width=width, height=height)
    ch.invoke_shell()
    return ch


# "none" with a reserved name, then one channel only.
t = transport()
check("alias kex", t.is_active() and t.host_key_type == "ssh-ed25519", t.host_key_type)
t.auth_none("guest")
check("none with a reserved name", t.is_authenticated())
ch = shell(t, width=10)
check("login screen", b"Your handle: " in read_until(ch, b"Your handle: "))
try:
    t.open_session()
    check("second session refused", False, "it opened")
except paramiko.ChannelException:
    # paramiko puts the board's description in its log, its own words in the exception.
    check("second session refused", any("Only one terminal session" in l for l in records.lines))
# 524,289 bytes of input: the board tops its window up to 1 MiB again.
ch.sendall(b"\x00" * 524289)
end = time.time() + 10
while ch.out_window_size != 1048576 and time.time() < end:
    time.sleep(0.05)
check("window adjust", ch.out_window_size == 1048576, ch.out_window_size)
t.close()

# exec and subsystem are refused; paramiko closes its channel then.
for kind in ("exec", "subsystem"):
    t = transport()
    t.auth_none("guest")
    ch = t.open_session()
    try:
        if kind == "exec":
            ch.exec_command("ls")
        else:
            ch.invoke_subsystem("sftp")
        check(kind + " refused", False, "it was granted")
    except paramiko.SSHException:
        check(kind + " refused", True)
    t.close()

# A pty of 132 x 50, then a resize to 200 x 60 that the settings screen shows.
t = transport()
t.auth_none("guest")
ch = shell(t, width=132, height=50)
read_until(ch, b"Your handle: ")
ch.sendall(b"GUEST\r")
seen = b""
end = time.time() + 10
while b"Main \xc2\xbb" not in seen and time.time() < end:
    got = read_until(ch, b"\xc2\xbb", 2)
    seen += got
    if b"Press a key" in got or b"ress a key" in got:
        ch.sendall(b" ")
check("guest at the menu", b"Main \xc2\xbb" in seen, seen[-300:])
ch.sendall(b"S")
screen = read_until(ch, b"Settings \xc2\xbb")
check("132 x 50 shown", b"132 x 50" in screen, screen[-600:])
ch.resize_pty(width=200, height=60)
time.sleep(0.3)
ch.sendall(b"X")
screen = read_until(ch, b"Settings \xc2\xbb")
check("200 x 60 shown", b"200 x 60" in screen, screen[-600:])
t.close()

# Six wrong passwords end the transport with DISCONNECT 14.
t = transport()
wrong = 0
for i in range(6):
    try:
        t.auth_password(HANDLE, "wrong password %d" % i)
    except paramiko.AuthenticationException:
        wrong += 1
    except paramiko.SSHException:
        wrong += 1
        break
end = time.time() + 5
while t.is_active() and time.time() < end:
    time.sleep(0.05)
check("six wrong passwords", wrong == 6, wrong)
check("too many tries", any("Disconnect (code 14): Too many tries" in l for l in records.lines),
      [l for l in records.lines if "isconnect" in l])
check("transport ended", not t.is_active())
t.close()

sys.exit(1 if failed else 0)

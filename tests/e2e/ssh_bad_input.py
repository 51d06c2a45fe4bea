#!/usr/bin/python3
"""Bad input for the board's SSH server from a plain socket, and a relay that flips one byte
of what OpenSSH's ssh sends once keys are in use.

Usage: ssh_bad_input.py PORT FOLDER
Prints "ok: ..." per case that behaved, "FAIL: ..." otherwise; exits 1 after a failure.
"""
import os
import socket
import struct
import subprocess
import sys
import threading
import time

PORT, FOLDER = int(sys.argv[1]), sys.argv[2]
failed = False


def check(what, ok, detail=""):
    global failed
    print(("ok: " if ok else "FAIL: ") + what + ("" if ok else " " + repr(detail)), flush=True)
    if not ok:
        failed = True


def packet(payload, padding=None):
    if padding is None:
        padding = 8 - (len(payload) + 5) % 8
        if padding < 4:
            padding += 8
    return struct.pack(">IB", len(payload) + padding + 1, padding) + payload + b"\0" * padding


def string(b):
    return struct.pack(">I", len(b)) + b


def kexinit(lists=None):
    lists = lists or [b"curve25519-sha256", b"ssh-ed25519", b"aes128-ctr", b"aes128-ctr",
                      b"hmac-sha2-256", b"hmac-sha2-256", b"none", b"none", b"", b""]
    return bytes([20]) + b"\0" * 16 + b"".join(string(l) for l in lists) + b"\0" + b"\0\0\0\0"


class Conn:
    def __init__(self, version=b"SSH-2.0-BadInput_1.0\r\n"):
        self.s = socket.create_connection(("127.0.0.1", PORT), timeout=5)
        self.buf = b""
        if version:
            self.s.sendall(version)

    def send(self, b):
        try:
            self.s.sendall(b)
        except OSError:
            pass

    def _fill(self, deadline):
        self.s.settimeout(max(0.01, deadline - time.time()))
        try:
            got = self.s.recv(65536)
        except socket.timeout:
            return None
        except OSError:
            return b""
        self.buf += got
        return got

    def messages_until_close(self, seconds=5):
        """Every unencrypted packet's payload the server sends, and whether it then closed."""
        deadline = time.time() + seconds
        while b"\n" not in self.buf:
            got = self._fill(deadline)
            if not got:
                return [], got == b""
        self.buf = self.buf[self.buf.index(b"\n") + 1:]
        payloads, closed = [], False
        while time.time() < deadline:
            while len(self.buf) >= 4 and len(self.buf) >= 4 + struct.unpack(">I", self.buf[:4])[0]:
                n = struct.unpack(">I", self.buf[:4])[0]
                pad = self.buf[4]
                payloads.append(self.buf[5:4 + n - pad])
                self.buf = self.buf[4 + n:]
            got = self._fill(deadline)
            if got == b"":
                closed = True
                break
        return payloads, closed


def disconnect_of(payloads):
    for p in payloads:
        if p[:1] == b"\x01":
            reason = struct.unpack(">I", p[1:5])[0]
            n = struct.unpack(">I", p[5:9])[0]
            return reason, p[9:9 + n].decode()
    return None


def expect_disconnect(name, send, reason, text, version=b"SSH-2.0-BadInput_1.0\r\n"):
    c = Conn(version)
    c.send(send)
    payloads, closed = c.messages_until_close()
    got = disconnect_of(payloads)
    check(name, got == (reason, text) and closed, (got, closed))


def expect_silent_close(name, send):
    c = Conn()
    c.send(send)
    payloads, closed = c.messages_until_close()
    check(name, closed and disconnect_of(payloads) is None, (payloads[-1:], closed))


expect_silent_close("length 4", struct.pack(">IB", 4, 0) + b"\0\0\0")
expect_silent_close("length 65537", struct.pack(">IB", 65537, 4) + b"\0" * 100)
# A packet whose padding leaves no payload is dropped; the session goes on to the next one.
expect_disconnect("padding leaves no payload",
                  struct.pack(">IB", 12, 11) + b"\0" * 11 + packet(bytes([5]) + string(b"ssh-userauth")),
                  2, "Message out of order")
expect_disconnect("truncated KEXINIT", packet(bytes([20]) + b"\0" * 16 + struct.pack(">I", 500) + b"curve"),
                  3, "No algorithms in common")
expect_disconnect("truncated KEX_ECDH_INIT", packet(kexinit()) + packet(bytes([30]) + struct.pack(">I", 32) + b"abc"),
                  3, "Bad key exchange")
auth = bytes([50]) + string(b"guest") + string(b"ssh-connection") + string(b"none")
expect_disconnect("USERAUTH_REQUEST before NEWKEYS", packet(kexinit()) + packet(auth), 2, "Message out of order")
open_ = bytes([90]) + string(b"session") + struct.pack(">III", 0, 1 << 20, 32768)
expect_disconnect("CHANNEL_OPEN before NEWKEYS", packet(open_), 2, "Message out of order")
expect_disconnect("NEWKEYS before keys", packet(kexinit()) + packet(bytes([21])), 2, "Message out of order")
expect_disconnect("KEX_ECDH_INIT before KEXINIT", packet(bytes([30]) + string(b"\x09" * 32)),
                  2, "Message out of order")
expect_disconnect("1,001 bytes without a line feed", b"x" * 1001, 2, "No version line", version=b"")
expect_disconnect("SSH-1.5", b"", 8, "SSH 2 only", version=b"SSH-1.5-Old\r\n")
# Other lines before the version line are skipped.
c = Conn(b"hello there\r\nSSH-2.0-Late_1.0\r\n")
c.send(packet(bytes([2]) + string(b"")) + packet(bytes([5]) + string(b"ssh-userauth")))
payloads, closed = c.messages_until_close()
check("lines before the version", disconnect_of(payloads) == (2, "Message out of order"), payloads)


# The relay: OpenSSH's ssh through a proxy that flips one byte it sends after its NEWKEYS.
def relay(listener):
    client, _ = listener.accept()
    server = socket.create_connection(("127.0.0.1", PORT))
    state = {"buf": b"", "version": False, "newkeys": False, "flipped": False}

    def up():
        while True:
            data = client.recv(65536)
            if not data:
                break
            if state["newkeys"] and not state["flipped"]:
                data = data[:8] + bytes([data[8] ^ 0x40]) + data[9:] if len(data) > 8 else data
                state["flipped"] = True
            elif not state["newkeys"]:
                state["buf"] += data
                b = state["buf"]
                if not state["version"] and b"\n" in b:
                    b = b[b.index(b"\n") + 1:]
                    state["version"] = True
                while state["version"] and len(b) >= 5 and len(b) >= 4 + struct.unpack(">I", b[:4])[0]:
                    n = struct.unpack(">I", b[:4])[0]
                    if b[5] == 21:
                        state["newkeys"] = True
                    b = b[4 + n:]
                state["buf"] = b
            try:
                server.sendall(data)
            except OSError:
                break
        server.close()

    def down():
        while True:
            try:
                data = server.recv(65536)
            except OSError:
                break
            if not data:
                break
            client.sendall(data)
        client.shutdown(socket.SHUT_RDWR)
        client.close()

    threading.Thread(target=up, daemon=True).start()
    down()


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
threading.Thread(target=relay, args=(listener,), daemon=True).start()
ssh = subprocess.run(
    ["ssh", "-F", "/dev/null", "-tt", "-p", str(listener.getsockname()[1]), "-o",
     "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=" + os.path.join(FOLDER, "relay_hosts"),
     "-o", "BatchMode=yes", "-o", "ConnectTimeout=5", "guest@127.0.0.1"],
    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
check("bad MAC ends the session", ssh.returncode == 255, ssh.stdout[-300:])

sys.exit(1 if failed else 0)

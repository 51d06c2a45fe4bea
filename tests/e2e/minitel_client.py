# A Minitel caller over a plain socket: browses the board's pages with the keypad and the
# function keys and checks what comes back. Usage: minitel_client.py PORT. Exit 0 when every
# check holds; otherwise the failed check and what was received are printed.
import re
import socket
import sys
import time

SEP = b"\x13"
STATUS_AT = b"\x1f\x40\x41"


class Fail(Exception):
    pass


class Caller:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.sock.settimeout(0.1)
        self.closed = False

    def read(self, until, timeout=5.0):
        """Bytes read until `until(data)` holds; Fail when it doesn't in time."""
        data = b""
        deadline = time.monotonic() + timeout
        while not until(data):
            if time.monotonic() > deadline:
                raise Fail("timed out; received %r" % data)
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                self.closed = True
                if until(data):
                    break
                raise Fail("connection closed; received %r" % data)
            data += chunk
        return data

    def quiet(self, seconds=0.5):
        """Whatever comes within the time."""
        data = b""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                break
            data += chunk
        return data

    def status(self, send):
        """Sends the bytes and gives the next status line (39 characters, right-trimmed)
        with everything received before it."""
        self.sock.sendall(send)

        def done(d):
            at = d.rfind(STATUS_AT)
            return at >= 0 and len(d) >= at + 3 + 39

        data = self.read(done)
        at = data.rfind(STATUS_AT)
        return data[at + 3:at + 42].rstrip(b" ").decode("latin-1"), data

    def typed(self, digits):
        """Types the digits one at a time; the status and output after the last one."""
        for d in digits[:-1]:
            self.status(bytes([d]))
        return self.status(digits[-1:])


def expect(cond, what, data=b""):
    if not cond:
        raise Fail("%s; received %r" % (what, data))


def status_line(page):
    return r"E2E Test BBS  %s  \d\d:\d\d" % page


def run(port, golden_row1):
    c = Caller(port)
    text, data = c.status(b"")
    expect(data.startswith(b"\x0c\x14"), "a page starts with FF DC4", data)
    expect(re.fullmatch(status_line("100"), text), "start status: " + text, data)

    # 2, 5, 0 goes on the third digit; the page comes in Videotex.
    text, data = c.typed(b"250")
    expect(data.count(b"\x0c") == 1, "page 250 sent once", data)
    expect(golden_row1 in data, "page 250 row 1 golden bytes", data)
    expect(re.fullmatch(status_line("250 1/2"), text), "250 status: " + text, data)

    # SUITE, then RETOUR through the subpage and the history.
    text, data = c.status(SEP + b"H")
    expect(b"caf\x19\x42\x65" in data, "the second subpage with its e acute", data)
    expect(re.fullmatch(status_line("250 2/2"), text), "250 2/2 status: " + text, data)
    text, data = c.status(SEP + b"B")
    expect(re.fullmatch(status_line("250 1/2"), text), "back to 250 1/2: " + text, data)
    text, data = c.status(SEP + b"B")
    expect(re.fullmatch(status_line("100"), text), "back to 100: " + text, data)

    # GUIDE and SOMMAIRE.
    text, data = c.status(SEP + b"D")
    expect(re.fullmatch(status_line("102"), text), "GUIDE gives 102: " + text, data)
    text, data = c.status(SEP + b"F")
    expect(re.fullmatch(status_line("100"), text), "SOMMAIRE gives 100: " + text, data)

    # 1, F, F waits for ENVOI; CR is ENVOI.
    text, data = c.status(b"1")
    expect(text == "Page: 1   (ENVOI)", "typing status: " + text, data)
    c.sock.sendall(b"FF")
    data = c.quiet()
    expect(data == b"", "hex letters are taken silently", data)
    text, data = c.status(b"\r")
    expect(text == "Page 1FF indisponible / not here", "ENVOI on 1FF: " + text, data)

    # ENVOI with 2 follows the green link (220) of page 250.
    c.typed(b"250")
    c.status(b"2")
    text, data = c.status(SEP + b"A")
    expect(re.fullmatch(status_line("220"), text), "green link: " + text, data)
    expect(b"green link page" in data, "page 220's text", data)

    # 161 is the stored page for a Minitel caller.
    text, data = c.typed(b"161")
    expect(b"stored page 161" in data, "page 161 from the store", data)

    # CONNEXION/FIN.
    text, data = c.status(SEP + b"I")
    expect(text == "Au revoir - E2E Test BBS", "goodbye: " + text, data)
    c.read(lambda d: c.closed, timeout=10)


def main():
    port = int(sys.argv[1])
    golden = bytes.fromhex(sys.argv[2])
    try:
        run(port, golden)
    except (Fail, OSError) as e:
        print("FAIL:", e)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Reads a T42 stream as a teletext decoder would (ETS 300 706: Hamming 8/4, Hamming 24/18 and
odd parity, with tables and checks of its own) and compares it with the .tti folder written in
the same run.

usage: t42_check.py stream tti-folder mot-magazines
  mot-magazines: the magazines (1-8, comma separated, may be empty) that must carry a MOT page.
Prints the problems found and "ok" with the packet count; exit 1 on any problem."""
import glob
import os
import sys
import time

# Hamming 8/4 code bytes of the nibbles 0-15.
H84 = [0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
       0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA]
UNHAM = {b: v for v, b in enumerate(H84)}
problems = []


def problem(text):
    if len(problems) < 40:
        problems.append(text)


def nib(packet, i, where):
    v = UNHAM.get(packet[i])
    if v is None:
        problem("%s: byte %d (0x%02X) is no Hamming 8/4 code" % (where, i, packet[i]))
        return 0
    return v


def odd(packet, i, where):
    if bin(packet[i]).count("1") % 2 != 1:
        problem("%s: byte %d (0x%02X) has even parity" % (where, i, packet[i]))


def triplet(packet, i, where):
    w = packet[i] | packet[i + 1] << 8 | packet[i + 2] << 16
    bit = lambda pos: (w >> (pos - 1)) & 1
    for k in range(5):
        if sum(bit(p) for p in range(1, 24) if p & (1 << k)) % 2 != 1:
            problem("%s: triplet at %d fails parity check %d" % (where, i, k))
            return
    if bin(w).count("1") % 2 != 1:
        problem("%s: triplet at %d fails the final parity" % (where, i))


def tti_pages(folder):
    """(page, subcode, function) for every PN line of the folder's files, in page order."""
    out = []
    for path in sorted(glob.glob(os.path.join(folder, "P*.tti")),
                       key=lambda p: int(os.path.basename(p)[1:4], 16)):
        function = 0
        page = None
        for line in open(path, "rb").read().split(b"\r\n"):
            if line.startswith(b"PF,"):
                function = int(line[3:])
            elif line.startswith(b"PN,"):
                page = int(line[3:6], 16)
            elif line.startswith(b"SC,"):
                out.append([page, int(line[3:7]), 0])
        for entry in out:
            if entry[0] == page:
                entry[2] = function
    return out


def clock_offset(folder):
    """Seconds the clock runs ahead of the file system's stamps: the board's 8/30 time is its
    clock, the stream's time the kernel's, and under faketime the two differ."""
    path = os.path.join(folder, "clock.stamp")
    with open(path, "wb") as f:
        f.write(b"x")
        f.flush()
        stamped = os.fstat(f.fileno()).st_mtime
    now = time.time()
    os.remove(path)
    return now - stamped


def main():
    with open(sys.argv[1], "rb") as f:  # the file read is the one whose time is taken
        data = f.read()
        written = os.fstat(f.fileno()).st_mtime
    written += clock_offset(os.path.dirname(os.path.abspath(sys.argv[1])))
    expected = tti_pages(sys.argv[2])
    functions = {p: f for p, _, f in expected}
    want_mots = sorted(int(m) for m in sys.argv[3].split(",") if m)
    if len(data) % 42:
        problem("the stream is %d bytes, not a whole number of 42-byte packets" % len(data))
    packets = [data[i:i + 42] for i in range(0, len(data) - len(data) % 42, 42)]
    current = {}  # magazine -> page number its last header opened ("MOT" for page FE)
    headers, mots = [], []
    pages_seen, broadcast_since_header, broadcasts = 0, True, 0
    last_page = None
    for n, p in enumerate(packets):
        where = "packet %d" % n
        a0, a1 = nib(p, 0, where), nib(p, 1, where)
        mag, row = a0 & 7, (a0 >> 3) + 2 * a1
        where = "packet %d (magazine %d row %d)" % (n, mag or 8, row)
        if row == 30:
            broadcasts += 1
            for i in range(2, 9):
                nib(p, i, where)
            if p[9] or p[10] or any(p[18:22]):
                problem(where + ": reserved bytes are not zero")
            for i in range(22, 42):
                odd(p, i, where)
            digits = [p[12] - 1, (p[13] >> 4) - 1, (p[13] & 15) - 1, (p[14] >> 4) - 1,
                      (p[14] & 15) - 1]
            mjd = int("".join(str(d) for d in digits))
            hms = [(b >> 4) - 1 for b in p[15:18]], [(b & 15) - 1 for b in p[15:18]]
            h, m, s = (t * 10 + u for t, u in zip(*hms))
            at = (mjd - 40587) * 86400 + h * 3600 + m * 60 + s
            if abs(at - 1 - written) > 1.5:
                problem(where + ": the time %d is not a second ahead of the run (%.1f)"
                        % (at, written))
            if pages_seen % 20 or (n > 0 and broadcast_since_header):
                problem(where + ": an 8/30 packet after %d pages" % pages_seen)
            broadcast_since_header = True
            continue
        if row == 0:
            nibbles = [nib(p, i, where) for i in range(2, 10)]
            units, tens = nibbles[0], nibbles[1]
            if (tens, units) == (15, 14):
                current[mag] = "MOT"
                mots.append(mag or 8)
                continue
            page = (mag or 8) * 256 + tens * 16 + units
            sub = nibbles[2] + 16 * (nibbles[3] & 7) + 256 * nibbles[4] + 4096 * (nibbles[5] & 3)
            if not nibbles[3] & 8:
                problem(where + ": C4 (erase page) is not set")
            if (nibbles[5] & 12 == 12) != (page == 0x888):
                problem(where + ": C5 and C6 set on page %03X" % page)
            for i in range(10, 42):
                odd(p, i, where)
            if page != last_page:
                if pages_seen and pages_seen % 20 == 0 and not broadcast_since_header:
                    problem(where + ": no 8/30 packet after page %d" % pages_seen)
                pages_seen += 1
                last_page = page
                broadcast_since_header = False
            headers.append([page, sub])
            current[mag] = page
            continue
        opened = current.get(mag)
        if opened is None:
            problem(where + ": a packet before any header of its magazine")
            continue
        if opened == "MOT":
            for i in range(2, 42):
                nib(p, i, where)
        elif row in (26, 28) or (row <= 24 and functions.get(opened) in (2, 3)):
            nib(p, 2, where)
            for i in range(3, 42, 3):
                triplet(p, i, where)
        elif row == 27:
            code = nib(p, 2, where)
            if code == 0:
                for i in range(3, 40):
                    nib(p, i, where)
                if p[40] or p[41]:
                    problem(where + ": the page check word is not zero")
            else:
                for i in range(3, 42, 3):
                    triplet(p, i, where)
        elif 1 <= row <= 24:
            for i in range(2, 42):
                odd(p, i, where)
        else:
            problem(where + ": an unexpected row")
    if pages_seen and pages_seen % 20 == 0 and not broadcast_since_header:
        problem("the stream ends without the 8/30 packet after page %d" % pages_seen)
    got = [[page, sub] for page, sub in headers]
    want = [[page, sub] for page, sub, _ in expected]
    if got != want:
        problem("pages and subcodes: the stream has %s, the folder %s" % (got[:30], want[:30]))
    if sorted(mots) != want_mots:
        problem("MOT pages for magazines %s, expected %s" % (sorted(mots), want_mots))
    if broadcasts < 1 + pages_seen // 20:
        problem("%d 8/30 packets for %d pages" % (broadcasts, pages_seen))
    for text in problems:
        print(text)
    if problems:
        sys.exit(1)
    print("ok %d packets, %d pages, %d 8/30" % (len(packets), pages_seen, broadcasts))


main()

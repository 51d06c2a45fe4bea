# Callers that keep a screen (pyte) for the real-time games: telnet options answered, the
# window size sent by NAWS, UTF-8 chosen at joining. Usage: realtime_callers.py PORT SCENARIO.
# Prints "ok" and facts as "key=value" lines on success (exit 0); otherwise the failed check,
# with every caller's screen, and exit 1.
import re
import select
import socket
import sys
import time

import pyte

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
NAWS = 31
PASSWORD = "secret12"
UP, DOWN, LEFT, RIGHT = b"\x1b[A", b"\x1b[B", b"\x1b[D", b"\x1b[C"
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[@-Z\\-_]")


class Fail(Exception):
    pass


CALLERS = []


class Caller:
    def __init__(self, port, name, cols=80, rows=24, ansi=True):
        self.name = name
        self.cols, self.rows = cols, rows
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.sock.setblocking(False)
        self.screen = pyte.Screen(80, 24)
        self.stream = pyte.ByteStream(self.screen)
        self.data = b""  # every data byte received (telnet commands taken out)
        self.mark = 0  # in visible(): what see() has passed
        self.state = 0
        self.verb = 0
        CALLERS.append(self)
        if ansi:
            self.send(self.naws() + b"\x1b[%d;%dR" % (rows, cols))
            self.see("Your handle: ", 10)
        else:
            self.send(b"\r")
            self.see("WHICH? ", 10)
            self.send(b"2")
            self.see("Your handle: ", 10)

    def naws(self):
        return bytes([IAC, SB, NAWS, 0, self.cols, 0, self.rows, IAC, SE])

    def resize(self, cols, rows):
        self.cols, self.rows = cols, rows
        self.send(self.naws())

    def send(self, b):
        if isinstance(b, str):
            b = b.encode()
        self.sock.setblocking(True)
        self.sock.sendall(b)
        self.sock.setblocking(False)

    def telnet(self, chunk):
        out = bytearray()
        for b in chunk:
            if self.state == 0:
                if b == IAC:
                    self.state = 1
                else:
                    out.append(b)
            elif self.state == 1:
                if b == IAC:
                    out.append(b)
                    self.state = 0
                elif b in (DO, DONT, WILL, WONT):
                    self.verb, self.state = b, 2
                elif b == SB:
                    self.state = 3
                else:
                    self.state = 0
            elif self.state == 2:
                if self.verb == DO:
                    self.send(bytes([IAC, WILL, NAWS]) + self.naws() if b == NAWS
                              else bytes([IAC, WONT, b]))
                elif self.verb == WILL:
                    self.send(bytes([IAC, DO if b in (0, 1, 3) else DONT, b]))
                self.state = 0
            elif self.state == 3:
                if b == IAC:
                    self.state = 4
            elif self.state == 4:
                self.state = 0 if b == SE else 3
        return bytes(out)

    def pump(self, timeout):
        """Reads what comes within the time; false when the board closed."""
        ready, _, _ = select.select([self.sock], [], [], max(0.0, timeout))
        if not ready:
            return True
        try:
            chunk = self.sock.recv(65536)
        except BlockingIOError:
            return True
        if not chunk:
            return False
        data = self.telnet(chunk)
        self.data += data
        self.stream.feed(data)
        return True

    def visible(self):
        return ESCAPES.sub(b"", self.data).decode("utf-8", "replace")

    def see(self, text, timeout=5.0):
        """Waits until the text shows after the mark; the mark moves past it."""
        def shown():
            at = self.visible().find(text, self.mark)
            if at >= 0:
                self.mark = at + len(text)
            return at >= 0
        return self.wait(shown, "saw %r" % text, timeout)

    def row(self, n):
        """Row n (1-based) of the screen as the caller sees it."""
        return self.screen.display[n - 1]

    def cell(self, col, row):
        return self.screen.display[row - 1][col - 1]

    def wait_row(self, n, text, timeout=5.0):
        return self.wait(lambda: text in self.row(n), "had %r on row %d" % (text, n), timeout)

    def wait(self, check, what, timeout=5.0):
        """Reads until check() holds (the time then), or fails with "never <what>"."""
        deadline = time.monotonic() + timeout
        while not check():
            left = deadline - time.monotonic()
            if left <= 0 or not self.pump(min(left, 0.05)):
                raise Fail("%s: never %s" % (self.name, what))
        return time.monotonic()

    def drain(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.pump(deadline - time.monotonic())

    def join(self):
        for send, answer in (("NEW\r", "Handle: "),
                             (self.name + "\r", "Password (4 or more characters): "),
                             (PASSWORD + "\r", "The same again: "),
                             (PASSWORD + "\r", "Where are you calling from? "),
                             ("Testville\r", "Choose U, C or A: ")):
            self.send(send)
            self.see(answer)
        self.send("U")
        self.main_menu()

    def main_menu(self):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            v = self.visible()[self.mark:]
            if "Main " in v:
                self.mark = len(self.visible())
                return
            if "Press a key" in v:
                self.mark = len(self.visible())
                self.send(" ")
            self.pump(0.05)
        raise Fail("%s never reached the main menu" % self.name)

    def game(self, letter):
        """From the main menu into a game of the games menu."""
        self.send("D")
        self.see("Which one?")
        self.send(letter + "\r")


def dump():
    for c in CALLERS:
        print("---- %s" % c.name)
        print("\n".join(line.rstrip() for line in c.screen.display))


def countdown_seen(callers, row, go):
    """Every caller sees 3, 2, 1 and the go word on the row, about a second apart."""
    times = {c.name: [] for c in callers}
    for text in ("Get ready... 3", "Get ready... 2", "Get ready... 1", go):
        for c in callers:
            times[c.name].append(c.wait_row(row, text, 5))
    for name, t in times.items():
        for a, b in zip(t, t[1:]):
            if not 0.4 < b - a < 2.0:
                raise Fail("%s: countdown steps %s apart" % (name, [round(y - x, 2) for x, y in zip(t, t[1:])]))


def arena_frame(c):
    if not (c.cell(2, 3) == "┌" and c.cell(79, 3) == "┐" and c.cell(2, 22) == "└"
            and c.cell(79, 22) == "┘" and c.cell(2, 10) == "│" and c.cell(79, 10) == "│"
            and c.cell(40, 3) == "─"):
        raise Fail("%s: no arena frame at columns 2..79, rows 3..22" % c.name)


def grid_two(port):
    ann, bob = Caller(port, "Ann"), Caller(port, "Bob")
    for c in (ann, bob):
        c.join()
        c.game("R")
        c.see("uit")
    ann.wait_row(5, "On the grid now:")
    bob.wait_row(7, "Bob (you)")
    ann.send("S")
    countdown_seen((ann, bob), 23, "GO!")
    for c in (ann, bob):
        arena_frame(c)
        if "ZAZI RARIRAV  round 1" not in c.row(1):
            raise Fail("%s: no title" % c.name)
    bob.send("Q")
    ann.wait_row(23, "wins round", 5)
    if "Ann wins round 1!" not in ann.row(23):
        raise Fail("the winner line is %r" % ann.row(23))
    bob.see("Which one?")
    ann.wait_row(5, "On the grid now:", 6)  # back in the room after the round


def grid_computer(port):
    carl = Caller(port, "Carl")
    carl.join()
    carl.game("R")
    carl.see("uit")
    carl.send("B")
    carl.see("(computer)")
    carl.send("S")
    carl.send(UP)  # counts at the first step: up from (6, 3) into the top wall
    carl.wait_row(23, "GO!", 6)
    carl.wait_row(23, "wins round", 3)
    if "Carl" in carl.row(23) or "Crashed" in carl.row(23):
        raise Fail("the end line is %r" % carl.row(23))
    # (6, 1), the last cell reached below the wall, is drawn at column 8, row 4.
    if carl.cell(8, 4) != "*":
        raise Fail("no crash mark where Carl hit the wall")
    print("winner=" + carl.row(23).split(" wins")[0].strip())


def grid_refusals(port):
    narrow = Caller(port, "Dora", cols=79)
    narrow.join()
    narrow.game("R")
    narrow.see("Zazi Rarirav needs an ANSI terminal 80 by 24 or bigger.")
    plain = Caller(port, "Pete", ansi=False)
    plain.join()
    plain.game("R")
    plain.see("Zazi Rarirav needs an ANSI terminal 80 by 24 or bigger.")
    eve = Caller(port, "Evie")
    eve.join()
    eve.game("R")
    eve.see("uit")
    for i in range(7):
        eve.send("B")
        eve.see("(computer)")
    eve.drain(0.3)
    fay = Caller(port, "Faye")
    fay.join()
    fay.game("R")
    fay.see("The grid is full: try again in a minute.")


def grid_naws(port):
    gil, hal = Caller(port, "Gil"), Caller(port, "Hal")
    for c in (gil, hal):
        c.join()
        c.game("R")
        c.see("uit")
    gil.send("S")
    hal.wait_row(23, "GO!", 6)
    hal.resize(60, 24)
    gil.send("Q")
    gil.see("Which one?")
    hal.wait_row(23, "Hal wins round 1!", 3)
    hal.see("Zazi Rarirav needs an ANSI terminal 80 by 24 or bigger.", 6)
    hal.see("Press a key")
    hal.send(" ")
    hal.see("Which one?")  # back at the games menu
    # Gil comes back: Hal is no longer on the grid, and the next round reaches only Gil.
    hal.mark = len(hal.visible())
    gil.send("R\r")
    gil.see("On the grid now:")
    gil.see("uit")
    if any("██ Hal" in gil.row(r) for r in range(6, 15)):
        raise Fail("Hal is still listed on the grid")
    gil.send("B")
    gil.see("(computer)")
    gil.send("S")
    gil.wait_row(23, "GO!", 6)
    hal.drain(0.5)
    if "Get ready" in hal.visible()[hal.mark:] or "ZAZI" in hal.visible()[hal.mark:]:
        raise Fail("Hal still gets the rounds")


def brick_solo(port):
    gus = Caller(port, "Gus")
    gus.join()
    gus.game("B")
    gus.see("tart")
    gus.send("S")
    gus.wait_row(1, "(on your own: for a high score)", 5)
    gus.wait_row(24, "Go!", 6)
    deadline = time.monotonic() + 30
    while "Game over" not in gus.row(24):
        if time.monotonic() > deadline:
            raise Fail("the well never filled")
        gus.send(" ")
        gus.drain(0.03)
    line = gus.row(24)
    m = re.search(r"Game over: (\d+) points, (\d+) rows\.", line)
    if not m:
        raise Fail("the end line is %r" % line)
    print("score=" + m.group(1))
    print("rows=" + m.group(2))


def brick_two(port):
    hal, ivy = Caller(port, "Hank"), Caller(port, "Ivy")
    kim = Caller(port, "Kim")
    jay = Caller(port, "Jay")
    for c in (hal, ivy, jay, kim):
        c.join()
        c.game("B")
        c.see("tart")
    lee = Caller(port, "Lee")
    lee.join()
    lee.game("B")
    lee.see("Four are playing already: try again in a minute.")
    # Kim leaves the room for the main menu later: notices meanwhile wait.
    lee.see("Press a key")
    lee.send(" ")
    lee.see("Which one?")
    lee.send("\r")
    lee.main_menu()
    lee.send("P")
    lee.see("Enter to cancel: ")
    lee.send("Kim\r")
    lee.see("Message for Kim: ")
    lee.send("hello Kim\r")
    lee.see("Sent.")
    kim.drain(0.3)
    if "Page from" in kim.visible():
        raise Fail("the page came through in the room")
    kim.send("Q")
    kim.see("Which one?")
    if "Page from" in kim.visible():
        raise Fail("the page came before the main menu")
    kim.send("\r")
    kim.see("Page from Lee", 5)
    jay.send("Q")
    jay.see("Which one?")
    hal.send("S")
    countdown_seen((hal, ivy), 24, "Go!")

    # Ivy's screen: Hank's well in slot 1, frame at 40 and 51, its cells at 41..50.
    def hank_in_slot_one():
        return any("█" in ivy.row(r)[40:50] for r in range(2, 22))
    ivy.wait(hank_in_slot_one, "saw Hank's piece at columns 41..50", 3)
    if ivy.cell(40, 10) != "│" or ivy.cell(51, 10) != "│" or "Hank" not in ivy.row(23)[39:52]:
        raise Fail("no slot 1 frame on Ivy's screen")
    hal.wait(lambda: any("█" in hal.row(r)[40:50] for r in range(2, 22)), "saw Ivy's piece", 3)
    hal.send("Q")
    ivy.wait_row(24, "Ivy is the last one standing!", 3)


SCENARIOS = {f.__name__: f for f in (grid_two, grid_computer, grid_refusals, grid_naws,
                                     brick_solo, brick_two)}

if __name__ == "__main__":
    try:
        SCENARIOS[sys.argv[2]](int(sys.argv[1]))
        print("ok")
    except Fail as e:
        print("FAILED: %s" % e)
        dump()
        sys.exit(1)

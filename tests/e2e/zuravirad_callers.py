# Zuravirad callers over Debian's telnet, driven by pexpect, against a running board.
# Usage: zuravirad_callers.py PORT DATABASE SCENARIO. The galaxy is checked with the sqlite3
# module. Prints "ok" and facts as "key=value" lines on success (exit 0); otherwise the failed
# check with what each caller saw, and exit 1.
import collections
import re
import socket
import sqlite3
import sys
import time

import pexpect

PASSWORD = "secret12"
ESCAPES = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[@-Z\\-_]")
TELNET = re.compile(rb"\xff[\xfb-\xfe].|\xff\xfa.*?\xff\xf0|\xff[\xf0-\xfa]", re.S)
CALLERS = []
MENU = "]uit \u00bb "  # the end of the sector menu's prompt


class Fail(Exception):
    pass


def visible(raw):
    return ESCAPES.sub("", TELNET.sub(b"", raw).decode("utf-8", "replace")).replace("\r", "")


class Caller:
    # Through Debian's telnet in a pty; with socket, straight over TCP instead (for timing a
    # typist's echo without the telnet client and the pty in the way).
    def __init__(self, port, name, socket_only=False):
        self.name = name
        self.raw = b""
        self.mark = 0
        self.child = None
        self.sock = None
        CALLERS.append(self)
        if socket_only:
            self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.send(b"\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0")  # NAWS 80 x 24
        else:
            self.child = pexpect.spawn("/usr/bin/telnet", ["127.0.0.1", str(port)],
                                       dimensions=(24, 80), timeout=10)
        # The board asks where the cursor is; an xterm would answer 24 x 80.
        self.wait_raw(b"\x1b[", 15)
        self.send("\x1b[24;80R")
        self.see("Your handle: ", 15)

    def close(self):
        if self.child:
            self.child.close(force=True)
        if self.sock:
            self.sock.close()

    def text(self):
        return visible(self.raw)

    def pump(self, timeout):
        if self.sock:
            self.sock.settimeout(timeout)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return False
            if not data:
                raise Fail("%s: the connection closed" % self.name)
            self.raw += data
            return True
        try:
            self.raw += self.child.read_nonblocking(65536, timeout)
            return True
        except pexpect.TIMEOUT:
            return False
        except pexpect.EOF:
            raise Fail("%s: the connection closed" % self.name)

    def wait_raw(self, needle, timeout=10):
        deadline = time.time() + timeout
        while needle not in self.raw:
            if time.time() > deadline:
                raise Fail("%s never got %r" % (self.name, needle))
            self.pump(0.05)

    def send(self, text):
        data = text.encode() if isinstance(text, str) else text
        if self.sock:
            self.sock.sendall(data)
        else:
            self.child.send(data)

    # Waits for the text after the mark and moves the mark past it; what came between.
    def see(self, needle, timeout=10):
        deadline = time.time() + timeout
        while True:
            t = self.text()
            at = t.find(needle, self.mark)
            if at >= 0:
                between = t[self.mark:at]
                self.mark = at + len(needle)
                return between
            if time.time() > deadline:
                raise Fail("%s never saw %r" % (self.name, needle))
            self.pump(0.05)

    def answer(self, keys, needle, timeout=10):
        self.send(keys)
        return self.see(needle, timeout)

    # What comes in the next moment, past the mark.
    def rest(self, wait):
        deadline = time.time() + wait
        while time.time() < deadline:
            self.pump(0.05)
        t = self.text()
        out = t[self.mark:]
        self.mark = len(t)
        return out

    def main_menu(self):
        deadline = time.time() + 20
        while time.time() < deadline:
            t = self.text()[self.mark:]
            if "Main " in t:
                self.mark = len(self.text())
                return
            if "Press a key" in t:
                self.mark = len(self.text())
                self.send(" ")
            self.pump(0.1)
        raise Fail("%s never reached the main menu" % self.name)

    def join(self):
        self.answer("NEW\r", "Handle: ")
        self.answer(self.name + "\r", "Password (4 or more characters): ")
        self.answer(PASSWORD + "\r", "The same again: ")
        self.answer(PASSWORD + "\r", "Where are you calling from? ")
        self.answer("Testville\r", "Choose U, C or A: ")
        self.send("U")
        self.main_menu()

    def games(self):
        self.answer("D", "Doors & games")
        self.see("Which one? ")

    # Into the game from the games menu, past a new trader's introduction, to the menu.
    def enter(self):
        self.send("T\r")
        deadline = time.time() + 15
        while True:
            t = self.text()[self.mark:]
            if MENU in t:
                break
            if "Every day brings" in t and "Press a key" in t:
                self.mark = len(self.text())
                self.send(" ")
                return t + self.menu("")
            if time.time() > deadline:
                raise Fail("%s never reached the sector menu" % self.name)
            self.pump(0.05)
        return self.menu("")

    def menu(self, keys, needle=MENU):
        if keys:
            self.send(keys)
        out = self.see(needle)
        if needle != MENU:
            self.see(MENU)
        return out


def check(cond, what):
    if not cond:
        raise Fail(what)


def db(path):
    return sqlite3.connect(path, timeout=10, isolation_level=None)


def lanes_of(con):
    return {i: [int(n) for n in w.split(",") if n] for i, w in
            con.execute("SELECT id, warps FROM star_sectors")}


def course(lanes, start, goal):
    parent = {start: start}
    queue = collections.deque([start])
    while queue:
        c = queue.popleft()
        if c == goal:
            break
        for n in lanes[c]:
            if 1 <= n <= 120 and n not in parent:
                parent[n] = c
                queue.append(n)
    path = [goal]
    while path[-1] != start:
        path.append(parent[path[-1]])
    return list(reversed(path))


def check_galaxy(con):
    lanes = lanes_of(con)
    check(sorted(lanes) == list(range(1, 121)), "120 sectors")
    for i, out in lanes.items():
        check(len(out) <= 5, "sector %d has %d lanes" % (i, len(out)))
        for n in out:
            check(i in lanes.get(n, []), "lane %d-%d one way" % (i, n))
    check(set(range(2, 6)) <= set(lanes[1]), "Sol linked to 2-5")
    seen, todo = {1}, [1]
    while todo:
        for n in lanes[todo.pop()]:
            if n not in seen:
                seen.add(n)
                todo.append(n)
    check(len(seen) == 120, "every sector reached from Sol")
    check(con.execute("SELECT port FROM star_sectors WHERE id = 1").fetchone()[0] == "",
          "no port at Sol")
    planets = [p for (p,) in con.execute(
        "SELECT planet FROM star_sectors WHERE planet <> '' ORDER BY id")]
    pool = ["Ceti Prime", "Vesper", "New Harrogate", "Kestrel", "Ophir", "Tamsin",
            "Gallowmoor", "Brightwater", "Ixion", "Penhallow", "Corvo", "Saltash", "Eridu",
            "Morrow", "Halcyon"]
    check(planets == pool[:len(planets)], "planets named in order: %r" % planets)
    check(con.execute("SELECT COUNT(*) FROM star_sectors WHERE planet <> '' AND id <= 7")
          .fetchone()[0] == 0, "no planet in 1-7")
    check(con.execute("SELECT COUNT(*) FROM star_raiders WHERE sector BETWEEN 8 AND 120")
          .fetchone()[0] == 4, "four raiders in 8-120")
    news = [t for (t,) in con.execute("SELECT text FROM star_news ORDER BY id")]
    check(news[0] == "The galaxy opens for trade. Federation space is sectors 1-7.",
          "the opening line: %r" % news)
    check(len([t for t in news if "galaxy" in t]) == 1, "one opening line")
    return lanes


def trader(con, name, column):
    return con.execute("SELECT %s FROM star_players WHERE name = ?" % column,
                       (name,)).fetchone()[0]


def typing_echo(typist, letters):
    """Types one letter at a time; the slowest echo in milliseconds."""
    slowest = 0.0
    for c in letters:
        before = len(typist.raw)
        start = time.time()
        typist.send(c)
        while c.encode() not in typist.raw[before:]:
            if time.time() - start > 5:
                raise Fail("no echo of %r" % c)
            typist.pump(0.001)
        slowest = max(slowest, (time.time() - start) * 1000)
    typist.mark = len(typist.text())
    return slowest


def play(port, path):
    con = db(path)
    guest = Caller(port, "guest")
    guest.send("GUEST\r")
    guest.main_menu()
    guest.games()
    guest.answer("T\r", "Zuravirad is for members: join, and come back.")
    guest.answer(" ", "Doors & games")

    ann = Caller(port, "Ann")
    ann.join()
    ann.games()
    intro = ann.answer("T\r", "Press a key")
    check("20 cargo holds," in intro and "20 fighters and 2000 credits. Every day brings 250 "
          "turns." in intro, "the introduction: %r" % intro)
    ann.answer(" ", "Zuravirad: sector 1 - Sol")
    sol = ann.see("\u00bb")
    menu = sol[sol.find("Warps to:"):]
    check("[S]tarDock" in menu, "S at Sol")
    for key in ("[P]ort", "[L]and", "[D]eploy", "[A]ttack"):
        check(key not in menu, "%s at Sol" % key)
    lanes = check_galaxy(con)

    ann.answer("S", "Buy which (Enter: nothing)? ")
    ann.answer("H\r", "How many holds? ")
    ann.answer("500\r", "That's more than you can buy, or the ship can carry.")
    ann.answer(" ", MENU)
    ann.answer("S", "Buy which (Enter: nothing)? ")
    ann.answer("H\r", "How many holds? ")
    ann.answer("2\r", "Done: 2 holds for 1600 credits.")
    ann.answer(" ", MENU)
    check(trader(con, "Ann", "holds") == 22, "22 holds")

    ann.answer("7", "Warp to which sector? 7")
    ann.menu("\x1b")

    # A course of three warps or more to a sector beyond Federation space with a neighbour
    # there too; the raiders are taken out of the way.
    con.execute("DELETE FROM star_raiders")
    paths = {t: course(lanes, 1, t) for t in range(8, 121)}
    goal = next(t for t, p in sorted(paths.items(), key=lambda kv: -len(kv[1]))
                if len(p) >= 4 and any(n > 7 for n in lanes[t]))
    ann.answer("C", "Plot a course to which sector? ")
    ann.answer("%d\r" % goal, "The course: " + " > ".join(map(str, paths[goal])) +
               " (%d warps)" % (len(paths[goal]) - 1))
    ann.answer("Y\r", "Warping to %d..." % paths[goal][1])
    ann.see("Warping to %d..." % goal)
    ann.see("Press a key")
    check(trader(con, "Ann", "sector") == goal, "Ann followed the course")
    turns = 250 - (len(paths[goal]) - 1)
    check(trader(con, "Ann", "turns") == turns, "a turn a warp")
    ann.answer(" ", "Zuravirad: sector %d" % goal)
    ann.see("\u00bb")

    # Buy at a port that sells fuel ore, then sell it where one buys.
    con.execute("UPDATE star_sectors SET port = 'SBB', ore = 1500, maxore = 3000 WHERE id = ?",
                (goal,))
    ann.answer("P", "Fuel ore   sells  1500 at 21 cr")
    ann.answer("O\r", "Buy how many fuel ore at 21 (Enter: as many as you can)? ")
    ann.answer("\r", "You buy 19 fuel ore for 399 credits.")
    ann.see("Fuel ore   sells  1481 at 21 cr")
    ann.menu("\r")
    con.execute("UPDATE star_sectors SET port = 'BBB', ore = 1000 WHERE id = ?", (goal,))
    ann.answer("P", "Fuel ore   buys   1000 at 35 cr")
    ann.answer("O\r", "Sell how many fuel ore at 35 (Enter: all you have)? ")
    ann.answer("\r", "You sell 19 fuel ore for 665 credits.")
    ann.menu("\r")
    check(trader(con, "Ann", "turns") == turns - 2, "a turn a trade")
    check(trader(con, "Ann", "credits") == 1 + 665, "the trades' credits")

    # Bob waits where Ann warps to, Cat where she leaves, Dan at a pause where she arrives.
    there = next(n for n in lanes[goal] if n > 7)
    others = {}
    for name, sector in (("Bob", there), ("Cat", goal), ("Dan", there)):
        c = Caller(port, name, socket_only=name == "Cat")
        c.join()
        c.games()
        c.enter()
        con.execute("UPDATE star_players SET sector = ? WHERE name = ?", (sector, name))
        c.menu("\r", "Zuravirad: sector %d" % sector)
        others[name] = c
    bob, cat, dan = others["Bob"], others["Cat"], others["Dan"]
    dan.answer("N", "Press a key")
    ann.answer("M", "Warp to which sector? ")
    ann.answer("%d\r" % there, "Zuravirad: sector %d" % there)
    ann.see("\u00bb")
    bob.see("** Ann warps in from sector %d **" % goal)
    cat.see("** Ann warps out to sector %d **" % there)
    check("warps" not in dan.rest(0.5), "Dan at a pause saw a notice")
    dan.menu(" ")
    check("warps" not in dan.rest(0.3), "Dan saw the notice later")

    # Ann founds a corporation and Bob joins it, while Cat types at a line prompt.
    cat.answer("T", "Join one (Enter: back): ")
    cat.answer("F\r", "Its name: ")
    idle = typing_echo(cat, "abcdef")
    ann.answer("T", "Join one (Enter: back): ")
    ann.answer("F\r", "Its name: ")
    ann.answer("Rim Co\r", "A password for those who join (tell them it): ")
    ann.send("pw123")
    echo = ann.see("*****")
    ann.send("\r")
    busy = typing_echo(cat, "ghijkl")
    ann.see("Rim Co is yours. Others join with T, J and its password.")
    check("pw123" not in ann.text(), "the password was echoed")
    stored = con.execute("SELECT pass FROM star_corps WHERE name = 'Rim Co'").fetchone()[0]
    check(stored.startswith("$2b$10$") and "pw123" not in stored, "the stored hash: " + stored)
    ann.menu(" ")

    bob.answer("T", "Join one (Enter: back): ")
    bob.answer("J\r", "Join which corporation? ")
    bob.answer("rim co\r", "Its password: ")
    bob.answer("wrong1\r", "That isn't its password.")
    check(trader(con, "Bob", "corp") == "", "Bob joined without the password")
    bob.menu(" ")
    bob.answer("T", "Join one (Enter: back): ")
    bob.answer("J\r", "Join which corporation? ")
    bob.answer("RIM CO\r", "Its password: ")
    bob.send("pw123\r")
    busy = max(busy, typing_echo(cat, "mnopqr"))
    bob.see("Welcome to Rim Co.")
    check(trader(con, "Bob", "corp") == "Rim Co", "Bob's corporation")
    bob.menu(" ")
    # The same typing again with nothing else going on, to tell a loaded machine from a loop
    # held by the hashing (bcrypt on the loop would hold one echo for a whole hash).
    idle = max(idle, typing_echo(cat, "stuvwx"))
    cat.menu("\x1b")
    check(busy < max(20, 3 * idle),
          "a third caller's echo took %.1f ms (idle %.1f ms)" % (busy, idle))

    # Ann's fighters wave Bob through.
    ann.answer("D", "(you have 20)? ")
    ann.answer("10\r", "10 fighters now guard sector %d." % there)
    ann.menu(" ")
    con.execute("UPDATE star_players SET sector = ? WHERE name = 'Bob'", (goal,))
    bob.menu("\r")
    bob.answer("M", "Warp to which sector? ")
    bob.answer("%d\r" % there, "Your corporation's fighters in %d wave you through." % there)
    bob.see("Zuravirad: sector %d" % there)
    bob.see("\u00bb")

    # The last member out takes the corporation with them.
    bob.answer("T", "Leave it (Enter: back): ")
    bob.answer("L\r", "You leave Rim Co.")
    check(con.execute("SELECT COUNT(*) FROM star_corps").fetchone()[0] == 1, "Rim Co went early")
    bob.menu(" ")
    ann.answer("T", "Leave it (Enter: back): ")
    ann.answer("L\r", "You leave Rim Co.")
    check(con.execute("SELECT COUNT(*) FROM star_corps").fetchone()[0] == 0, "Rim Co stayed")
    print("idle_echo_ms=%.1f" % idle)
    print("busy_echo_ms=%.1f" % busy)


def season(port, path):
    con = db(path)
    callers = {}
    for name in ("Ann", "Bob", "Cat"):
        c = Caller(port, name)
        c.join()
        c.games()
        c.enter()
        callers[name] = c
    for name, credits in (("Ann", 50000), ("Bob", 30000), ("Cat", 10000)):
        con.execute("UPDATE star_players SET credits = ? WHERE name = ?", (credits, name))
    con.execute("UPDATE stats SET value = CAST(CAST(value AS INTEGER) - 2 * 86400 AS TEXT) "
                "WHERE key = 'star_season_start'")
    ann, cat = callers["Ann"], callers["Cat"]
    ann.answer("Q", "Doors & games")
    ann.see("Which one? ")
    intro = ann.enter()
    check("Every day brings 250 turns." in intro, "a new trader after the season")
    fame = con.execute("SELECT season, place, name FROM star_fame ORDER BY place").fetchall()
    check(fame == [(1, 1, "Ann"), (1, 2, "Bob"), (1, 3, "Cat")], "the Hall of Fame: %r" % fame)
    check(con.execute("SELECT value FROM stats WHERE key = 'star_season'").fetchone()[0] == "2",
          "season 2")
    news = ann.answer("N", "Press a key")
    over = news.find("Season 1 is over: Ann won it, worth ")
    opens = news.find("The galaxy opens for trade.")
    check(0 <= over < opens, "the season line above the opening line: %r" % news)
    ann.menu(" ")
    hall = ann.answer("F", "Press a key")
    check("Season 1, ended" in hall and "Ann" in hall, "the Hall of Fame screen: %r" % hall)
    ann.menu(" ")
    cat.answer("\r", "Doors & games")
    check(con.execute("SELECT COUNT(*) FROM star_players WHERE name = 'Cat'").fetchone()[0] == 0,
          "Cat's old trader came back")


def main():
    port, path, scenario = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    try:
        {"play": play, "season": season}[scenario](port, path)
    except Fail as failure:
        print("FAILED:", failure)
        for c in CALLERS:
            print("----- %s saw:\n%s" % (c.name, c.text()[-3000:]))
        sys.exit(1)
    finally:
        for c in CALLERS:
            c.close()
    print("ok")


if __name__ == "__main__":
    main()

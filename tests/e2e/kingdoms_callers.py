#!/usr/bin/python3
"""Kingdoms over telnet: three members on Debian's telnet client, each driven by pexpect on a
terminal of 80 x 24, found realms, pass months, build, attack and read the lists, while the
sqlite3 CLI sets a realm's figures between the steps.

usage: kingdoms_callers.py PORT DATABASE PASSWORD
Exits 1 with what the caller saw when a step fails.
"""
import re
import subprocess
import sys
import time

import pexpect

ESCAPES = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>78]|\r")


class Caller:
    def __init__(self, name, port):
        self.name = name
        self.raw = ""  # everything received
        self.sent_at = 0  # in raw: where the last keys were sent
        self.mark = 0  # in the text without escapes: what the last wait passed
        self.term = pexpect.spawn("telnet", ["127.0.0.1", str(port)], encoding="utf-8",
                                  codec_errors="replace", dimensions=(24, 80),
                                  env={"TERM": "xterm", "PATH": "/usr/bin:/bin"})

    def pump(self, seconds):
        try:
            self.raw += self.term.read_nonblocking(65536, seconds)
        except pexpect.TIMEOUT:
            pass
        except pexpect.EOF:
            fail(self, "the connection closed")

    def plain(self):
        return ESCAPES.sub("", self.raw)

    def since(self):
        return self.plain()[self.mark:]

    def wait(self, text, seconds=15):
        """Waits until the text shows (escapes taken out) after the mark and moves the mark
        past it; what came since the last keys, escapes and all."""
        deadline = time.time() + seconds
        while True:
            at = self.plain().find(text, self.mark)
            if at >= 0:
                self.mark = at + len(text)
                return self.raw[self.sent_at:]
            if time.time() > deadline:
                fail(self, "never saw " + repr(text))
            self.pump(0.2)

    def keys(self, text):
        self.pump(0.05)
        self.sent_at = len(self.raw)
        self.mark = len(self.plain())
        self.term.send(text)

    def answer(self, text, wanted):
        self.keys(text)
        return self.wait(wanted)

    def log_on(self, password):
        # The board asks where the cursor is; a terminal answers.
        deadline = time.time() + 15
        while "\x1b[6n" not in self.raw:
            if time.time() > deadline:
                fail(self, "no terminal probe")
            self.pump(0.2)
        self.term.send("\x1b[24;80R")
        self.wait("Your handle: ")
        self.answer(self.name + "\r", "Password: ")
        self.keys(password + "\r")
        deadline = time.time() + 15
        while "Main " not in self.since():
            if time.time() > deadline:
                fail(self, "never reached the main menu")
            if "Press a key" in self.since():
                self.keys(" ")
            self.pump(0.2)
        self.pump(0.5)
        self.keys("")

    def to_kingdoms(self):
        self.answer("D", "Doors & games")
        return self.answer("K\r", "Kingdoms")


def fail(caller, why):
    print(caller.name + ": " + why + "\n--- seen since the last step:\n" +
          ESCAPES.sub("", caller.since())[-3000:])
    sys.exit(1)


def check(caller, ok, why, seen):
    if not ok:
        print(caller.name + ": " + why + "\n--- seen:\n" + ESCAPES.sub("", seen)[-3000:])
        sys.exit(1)


def main():
    port, database, password = sys.argv[1], sys.argv[2], sys.argv[3]

    def sql(statement):
        subprocess.run(["sqlite3", "-cmd", ".timeout 5000", database, statement], check=True)

    ann = Caller("Ann", port)
    ann.log_on(password)
    ann.to_kingdoms()
    ann.wait("What is your realm called? ")
    ann.answer("Avalon\r", "Months left today 30 of 30")
    seen = ann.answer("P", "[Press a key]")
    check(ann, "A month: 2013 bushels harvested, 1000 eaten, 800 gold in, 74 born." in
          ESCAPES.sub("", seen), "the first month's report", seen)
    seen = ann.answer(" ", "Kingdoms: Avalon")
    seen = ann.wait("]uit")
    plain = ESCAPES.sub("", seen)
    for wanted in ["Food         4013 bushels", "Gold        2250", "Peasants     874"]:
        check(ann, wanted in plain, "the new realm after a month: " + wanted, seen)

    # Three months left and fifty asked: three run, one report.
    sql("UPDATE realm_players SET turns = 3 WHERE user = 11")
    ann.answer("M", "Pass how many months (you have 3)? ")
    seen = ann.answer("50\r", "(3 months passed)")
    check(ann, ESCAPES.sub("", seen).count("A month: ") == 1, "one report for three months", seen)
    ann.answer(" ", "Months left today 0 of 30")

    # Five free acres for ten farms; a letter that is no building.
    sql("UPDATE realm_players SET turns = 30, land = farms + markets + barracks + towers + 5 "
        "WHERE user = 11")
    ann.answer("B", "(e.g. F10)? ")
    ann.answer("F10\r", "There's only room for 5 more buildings.")
    ann.answer(" ", "]uit")
    ann.answer("b", "(e.g. F10)? ")
    ann.answer("X3\r", "F, M, B or T, then how many.")
    ann.answer(" ", "]uit")

    # 39 months played: still under protection. 40: the army marches.
    sql("UPDATE realm_players SET played = 39 WHERE user = 11")
    ann.answer("A", "Attack which realm (or its ruler)? ")
    ann.answer("Brigadoon\r", "While you're under the council's protection you may not attack.")
    ann.answer(" ", "]uit")
    sql("UPDATE realm_players SET played = 40 WHERE user = 11")
    ann.answer("A", "Attack which realm (or its ruler)? ")
    ann.answer("aNN\r", "Your soldiers won't march on their own homes.")
    ann.answer(" ", "]uit")

    bob = Caller("Bob", port)
    bob.log_on(password)
    ann.answer("A", "Attack which realm (or its ruler)? ")
    seen = ann.answer("bob\r", "[Press a key]")
    plain = ESCAPES.sub("", seen)
    check(ann, "Your 100 soldiers march on Brigadoon, held by 100 soldiers and 2 towers..." in
          plain and ("Victory!" in plain or "Defeat." in plain), "the battle", seen)
    # The defender is not told while on-line: his telnet shows nothing.
    bob.pump(1.5)
    check(bob, bob.raw[bob.sent_at:] == "", "a notice at the defender's node", bob.raw)
    ann.answer(" ", "]uit")

    seen = ann.answer("N", "[Press a key]")
    plain = ESCAPES.sub("", seen)
    lines = re.findall(r"\d\d/\d\d \d\d:\d\d ([^\n]*)", plain)
    check(ann, len(lines) == 16, "16 lines of the chronicle", seen)
    check(ann, "Avalon (Ann) conquered" in lines[0] or "Brigadoon threw back" in lines[0],
          "the battle's line first", seen)
    check(ann, lines[1].startswith("Ann was crowned in Avalon."), "the crowning next", seen)
    check(ann, lines[15].startswith("old line 237"), "the sixteenth line", seen)

    carl = Caller("Carl", port)
    carl.log_on(password)
    carl.to_kingdoms()
    carl.wait("What is your realm called? ")
    carl.answer("|CL|12Red\r", "Months left today 30 of 30")

    ann.answer(" ", "]uit")
    seen = ann.answer("K", "[Press a key]")
    check(ann, "|CL" in seen and "Red" in seen, "the realm's name as typed", seen)
    check(ann, seen.count("\x1b[2J") == 1, "only the title bar clears the screen", seen)
    print("ok")


main()

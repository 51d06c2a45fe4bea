#!/usr/bin/python3
"""Two members play Varidada on a real board, each through Debian's telnet client driven by
pexpect, and the sqlite3 command-line tool reads and changes the rows between their keys.

usage: varidada_members.py PORT DATABASE
Exits 0 when every step saw what it waited for; otherwise prints why and both screens.
"""
import re
import subprocess
import sys
import time

import pexpect

PASSWORD = "secret12"
ESCAPES = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][A-Za-z0-9]|\x1b[=>78]|\r|\x00")
PORT, DB = sys.argv[1], sys.argv[2]


class Failed(Exception):
    pass


def sql(query):
    out = subprocess.run(["sqlite3", "-cmd", ".timeout 5000", DB, query],
                         capture_output=True, text=True, check=True)
    return out.stdout.strip()


def check(cond, what):
    if not cond:
        raise Failed(what)


MEMBERS = []


class Member:
    def __init__(self, name, uid):
        MEMBERS.append(self)
        self.name, self.uid = name, uid
        self.seen = ""
        self.all = ""
        self.p = pexpect.spawn("telnet", ["127.0.0.1", PORT], dimensions=(24, 80),
                               env={"TERM": "xterm", "PATH": "/usr/bin:/bin"})

    def pump(self, timeout):
        try:
            raw = self.p.read_nonblocking(65536, timeout)
        except pexpect.TIMEOUT:
            return
        except pexpect.EOF:
            raise Failed(self.name + ": the connection closed")
        if b"\x1b[6n" in raw:
            self.p.send("\x1b[24;80R")
        text = ESCAPES.sub("", raw.decode("utf-8", "replace"))
        self.seen += text
        self.all += text

    def wait_any(self, texts, timeout=15):
        end = time.time() + timeout
        while time.time() < end:
            for t in texts:
                if t in self.seen:
                    return t
            self.pump(0.2)
        raise Failed("%s never saw %r" % (self.name, texts))

    def wait(self, text, timeout=15):
        self.wait_any([text], timeout)
        return self.seen

    def drop(self):
        self.seen = ""

    def key(self, keys, text):
        """Types the keys and waits for the text in what comes after them."""
        self.drop()
        self.p.send(keys)
        return self.wait(text)

    def log_on(self):
        end = time.time() + 20
        while "Your handle: " not in self.seen:
            if time.time() > end:
                raise Failed(self.name + ": no log-on prompt")
            self.pump(0.5)
            if time.time() > end - 14 and "Your handle: " not in self.seen:
                self.p.send("\r")
        self.key(self.name + "\r", "Password: ")
        self.drop()
        self.p.send(PASSWORD + "\r")
        for _ in range(20):
            got = self.wait_any(["Main ", "Press a key"])
            if got == "Main ":
                return
            self.drop()
            self.p.send(" ")
        raise Failed(self.name + ": never reached the main menu")

    def village(self, keys):
        return self.key(keys, "The village \u00bb")

    def row(self, columns):
        return sql("SELECT %s FROM wyrm_players WHERE user = %d" % (columns, self.uid))


def status(screen):
    m = re.findall(r"Level (\d+)\s+HP (\d+)/(\d+)\s+Gold (\d+)\s+Bank (\d+)\s+Fights (\d+)", screen)
    check(m, "no status line in:\n" + screen)
    return [int(x) for x in m[-1]]


def fight(m):
    """Attacks until the fight ends; 'won' or 'died'."""
    for _ in range(200):
        m.drop()
        m.p.send("A")
        if m.wait_any(["[R]un", "Press a key"]) == "Press a key":
            return "died" if "You have died." in m.seen else "won"
    raise Failed("a fight without end")


def new_day_entry(m):
    """The member's day set to yesterday, then the next entry from the games menu."""
    sql("UPDATE wyrm_players SET day = date('now', 'localtime', '-1 day') WHERE user = %d" % m.uid)
    screen = m.key("W\r", "Press a key")
    check("A new day! Your fights are back and your wounds have healed." in screen,
          "no new day:\n" + screen)
    lv, hp, maxhp, gold, bank, fights = status(m.village(" "))
    check(fights == 20 and hp == maxhp, "the new day gave %d fights, %d/%d HP" % (fights, hp, maxhp))
    check(m.row("alive, fights, day = date('now', 'localtime')") == "1|20|1", "the row after a new day")


def main():
    ann, bob = Member("Ann", 11), Member("Bob", 12)
    ann.log_on()
    ann.key("D", "Doors & games")
    screen = ann.key("W\r", "Press a key")
    check("Daily happenings" in screen and "Ann came to Varidada for the first time." in screen,
          "the first entry:\n" + screen)
    check(sql("SELECT text FROM wyrm_news") == "|15Ann|07 came to Varidada for the first time.",
          "the first news line")
    screen = ann.village(" ")
    check(status(screen)[:3] == [1, 20, 20], "a new warrior's status:\n" + screen)

    # Fights until a level-up, healing between fights and coming back after a death.
    died = False
    for _ in range(80):
        lv, hp, maxhp, gold, bank, fights = status(ann.seen)
        if hp < maxhp and gold > 0:
            ann.key("H", "Healing all of that")
            ann.key("A", "Press a key")
            ann.village(" ")
        if fights < 1:
            ann.key("Q", "Doors & games")
            new_day_entry(ann)
            continue
        ann.key("F", "The forest \u00bb")
        ann.drop()
        ann.p.send("L")
        got = ann.wait_any(["[R]un", "Press a key"])
        if got == "Press a key":  # something happened among the trees
            ann.village(" ")
            continue
        outcome = fight(ann)
        if outcome == "died":
            died = True
            check("The crows will talk about it. Come back tomorrow." in ann.seen, "the death text")
            check(ann.row("alive, hp, gold") == "0|0|0", "the row of the dead")
            check("was killed by a " in sql("SELECT text FROM wyrm_news ORDER BY id DESC LIMIT 1"),
                  "the death news")
            screen = ann.village(" ")
            check("You are dead." in screen, "the dead in the village")
            check("The dead can't do that." in ann.key("F", "Press a key"), "the dead in the forest")
            ann.village(" ")
            ann.key("Q", "Doors & games")
            new_day_entry(ann)
            continue
        check("You have killed the " in ann.seen, "a win without its line:\n" + ann.seen)
        levelled = "You are now level 2! Stronger, tougher, and fully healed." in ann.seen
        screen = ann.village(" ")
        if levelled:
            check(status(screen)[0] == 2, "the status line after the level-up:\n" + screen)
            check(sql("SELECT COUNT(*) FROM wyrm_news WHERE text = '|15Ann|07 reached level |152|07.'")
                  == "1", "the level news")
            break
    else:
        raise Failed("no level-up in 80 rounds")

    # A stick with the trade-in (the bare hands are worth nothing), then everything banked.
    if int(ann.row("gold")) < 100:
        sql("UPDATE wyrm_players SET gold = 150 WHERE user = 11")
    gold = int(ann.row("gold"))
    ann.key("W", "Buy which (Enter to leave)?")
    check("Done. You now have Stick (100 gold)." in ann.key("1\r", "Press a key"), "the stick")
    check(ann.row("weapon, gold") == "1|%d" % (gold - 100), "the row after buying")
    ann.village(" ")
    ann.key("B", "Gold here can't be stolen.")
    ann.key("D", "Deposit how much (Enter: all)?")
    screen = ann.key("\r", "eposit  ")
    check(re.search(r"Gold 0\s+Bank %d" % (gold - 100), screen), "the bank after Enter:\n" + screen)
    ann.village("\r")

    # Bob comes for the first time and goes to sleep in the fields.
    bob.log_on()
    bob.key("D", "Doors & games")
    bob.key("W\r", "Press a key")
    screen = bob.village(" ")
    check("In the village too: Ann" in screen, "Bob sees Ann in the village:\n" + screen)
    check("Sleep well" in bob.key("Q", "Doors & games"), "Bob sleeps")

    # Ann attacks him.
    screen = ann.key("P", "Attack which number (Enter: nobody)?")
    line = re.search(r"(\d+)\s+Bob\s+1\s", screen)
    check(line and "in the fields" in screen, "Bob on the list:\n" + screen)
    number = line.group(1)
    bob_gold = int(bob.row("gold"))
    screen = ann.key(number + "\r", "[R]un")
    check("You creep up on Bob, asleep in the fields..." in screen, "the creeping line")
    check(ann.row("pfights") == "2", "a player fight spent")
    outcome = fight(ann)
    if outcome == "won":
        take = bob_gold // 2
        check("Bob falls! You take %d gold and learn 30 experience." % take in ann.seen,
              "the victory line:\n" + ann.seen)
        bob.wait("** Ann killed you in Varidada and took %d gold! **" % take)
        check(bob.row("alive, hp, gold") == "0|0|%d" % (bob_gold - take), "Bob's row")
        check(ann.row("kills") == "1", "Ann's kills")
        check(sql("SELECT COUNT(*) FROM wyrm_news WHERE text = "
                  "'|15Ann|07 found |15Bob|07 asleep in the fields and killed them.'") == "1",
              "the killing news")
        ann.village(" ")
        ann.key("P", "Attack which number")
        check("Bob is already dead today." in ann.key(number + "\r", "Press a key"), "dead today")
        ann.village(" ")
        bob.drop()
        new_day_entry(bob)  # Bob lives again, and is now awake in the village
    else:
        check("The village will talk about it." in ann.seen, "the village talks")
        bob.wait("** Ann attacked you in Varidada - and lost! You have their gold. **")
        check(int(bob.row("gold")) == bob_gold, "Bob's gold (Ann carried none)")
        check(sql("SELECT COUNT(*) FROM wyrm_news WHERE text = '|15Ann|07 tried to kill |15Bob|07 "
                  "in their sleep, and was killed instead.'") == "1", "the failed attack's news")
        ann.village(" ")
        ann.key("Q", "Doors & games")
        new_day_entry(ann)
        bob.key("W\r", "Press a key")
        bob.village(" ")

    # Bob awake in the village, then asleep at the inn: both refused.
    ann.key("P", "Attack which number")
    screen = ann.key(number + "\r", "Press a key")
    check("Bob is awake and in the village: you can only catch them asleep." in screen,
          "awake:\n" + screen)
    ann.village(" ")
    bob.key("I", "The inn is warm and loud.")
    check("You climb the stairs" in bob.key("R", "Doors & games"), "Bob's room")
    check(bob.row("atinn") == "1", "Bob at the inn")
    ann.key("P", "Attack which number")
    screen = ann.key(number + "\r", "Press a key")
    check("Bob is safe in a room at the inn." in screen, "at the inn:\n" + screen)
    pfights = ann.row("pfights")
    ann.village(" ")

    # The sysop deletes Ann's warrior while she plays: the next key leaves for the games menu.
    sql("DELETE FROM wyrm_players WHERE user = 11")
    ann.key("S", "Doors & games")
    check(sql("SELECT COUNT(*) FROM wyrm_players WHERE user = 11") == "0", "no row for Ann")
    check(pfights == ("2" if outcome == "won" else "3"), "refusals cost nothing")
    print("ok")


try:
    main()
except Failed as e:
    print("FAILED:", e)
    for m in MEMBERS:
        print("---- %s saw, last:\n%s" % (m.name, m.all[-1500:]))
    sys.exit(1)

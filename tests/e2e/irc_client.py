#!/usr/bin/python3
# IRC log-ins through Debian's python3-irc library: irc_client.py CHECK key=value...
# Checks: welcome (a handle with its password gets the burst exactly; a wrong password and a
# second connection of the account are refused), tls (the plain port refuses a handle, the
# TLS port takes it), guest (a guest nick registers), noguest (it is refused), cap (CAP LS
# holds registration until CAP END, over a plain socket). Prints "<check> ok" at the end.
import functools
import socket
import ssl
import sys
import time

import irc.client
import irc.connection

args = dict(a.split("=", 1) for a in sys.argv[2:])
check = sys.argv[1]


def fail(text):
    print("FAIL:", text)
    sys.exit(1)


class Client:
    def __init__(self, port, nick, password=None, tls=False):
        self.reactor = irc.client.IRC()
        self.raw = []
        self.reactor.add_global_handler(
            "all_raw_messages", lambda c, e: self.raw.append(e.arguments[0]))
        factory = irc.connection.Factory()
        if tls:
            ctx = ssl.create_default_context()
            ctx.check_hostname = False
            ctx.verify_mode = ssl.CERT_NONE
            factory = irc.connection.Factory(
                wrapper=functools.partial(ctx.wrap_socket, server_hostname="localhost"))
        self.conn = self.reactor.server().connect(
            "127.0.0.1", int(port), nick, password=password, username=nick,
            ircname="Real " + nick, connect_factory=factory)

    def wait(self, text, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            for line in self.raw:
                if text in line:
                    return line
            try:
                self.reactor.process_once(0.1)
            except Exception:
                break
        fail("no %r in %r" % (text, self.raw))

    def lines_between(self, first, last):
        self.wait(last)
        out, on = [], False
        for line in self.raw:
            if first in line:
                on = True
            if on:
                out.append(line)
            if on and last in line:
                return out
        return out


def expect_burst(client, nick):
    name, sysop = args["name"], args["sysop"]
    version = args["version"]
    want = [
        ":localhost 001 %s :Welcome to %s's teleconference, %s" % (nick, name, nick),
        ":localhost 002 %s :Your host is localhost, running Orvik %s" % (nick, version),
        ":localhost 003 %s :This server is a BBS, written in C++" % nick,
        ":localhost 004 %s localhost Orvik-%s i nt" % (nick, version),
        ":localhost 005 %s CHANTYPES=# CHANMODES=,,,nt NICKLEN=30 CHANNELLEN=21 "
        "NETWORK=%s CASEMAPPING=ascii :are supported by this server" % (nick, args["network"]),
        ":localhost 375 %s :- localhost Message of the day -" % nick,
        ":localhost 372 %s :- %s, run by %s in Testville" % (nick, name, sysop),
        ":localhost 372 %s :- The channels are the BBS teleconference's rooms: /join #lobby"
        % nick,
        ":localhost 372 %s :- Callers on the BBS see what you say there, and you see them."
        % nick,
        ":localhost 372 %s :- /msg a BBS caller's nick and it reaches them as a node message."
        % nick,
        ":localhost 376 %s :End of /MOTD command" % nick,
    ]
    got = client.lines_between(" 001 ", " 376 ")
    if got != want:
        fail("burst:\n%s\nwanted\n%s" % ("\n".join(got), "\n".join(want)))


if check == "welcome":
    ann = Client(args["irc"], "Ann", password=args["password"])
    expect_burst(ann, "Ann")
    ann.wait(":localhost MODE Ann :+i")
    wrong = Client(args["irc"], "Ann", password="not-it")
    wrong.wait(":localhost 464 Ann :Ann is a BBS handle: give its password with PASS (your "
               "client's server password)")
    wrong.wait("ERROR :Closing link (password incorrect)")
    twice = Client(args["irc"], "ann", password=args["password"])
    twice.wait(":localhost 433 Ann Ann :Nickname is already in use")
elif check == "tls":
    plain = Client(args["irc"], "Ann", password=args["password"])
    plain.wait(":localhost 464 Ann :Ann is a BBS handle, and passwords are only taken over "
               "TLS here: port %s" % args["ircs"])
    plain.wait("ERROR :Closing link (use TLS)")
    secure = Client(args["ircs"], "Ann", password=args["password"], tls=True)
    expect_burst(secure, "Ann")
    secure.conn.whois(["Ann"])
    secure.wait(":localhost 671 Ann Ann :is using a secure connection")
elif check == "guest":
    guest = Client(args["irc"], "visitor")
    guest.wait(":localhost 001 visitor :Welcome to")
elif check == "noguest":
    guest = Client(args["irc"], "visitor")
    guest.wait(":localhost 464 visitor :%s needs a BBS handle as your nick and its password "
               "with PASS" % args["name"])
    guest.wait("ERROR :Closing link (no guests)")
elif check == "cap":
    s = socket.create_connection(("127.0.0.1", int(args["irc"])), timeout=10)
    s.sendall(b"CAP LS 302\r\nNICK capper\r\nUSER capper 0 * :Cap\r\n")
    got = b""
    end = time.time() + 1.5
    s.settimeout(0.3)
    while time.time() < end:
        try:
            got += s.recv(4096)
        except socket.timeout:
            pass
    if b" 001 " in got or b"CAP * LS :" not in got:
        fail("CAP LS did not hold registration: %r" % got)
    s.sendall(b"CAP END\r\n")
    s.settimeout(10)
    while b" 376 " not in got:
        more = s.recv(4096)
        if not more:
            fail("closed: %r" % got)
        got += more
else:
    fail("unknown check " + check)
print(check, "ok")

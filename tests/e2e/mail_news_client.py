"""Real mail and news clients against a test board: python3's nntplib, poplib and smtplib.

usage: mail_news_client.py <check> <db path> <ports as name=port ...>
Each check prints what it saw and exits 0 when every assertion held.
"""
import datetime
import nntplib
import poplib
import smtplib
import socket
import sqlite3
import ssl
import sys
import threading
import warnings

warnings.simplefilter("ignore")
PASSWORD = "secret12"


def ctx():
    c = ssl.create_default_context()
    c.check_hostname = False
    c.verify_mode = ssl.CERT_NONE
    return c


def db(path):
    return sqlite3.connect("file:" + path + "?mode=ro", uri=True, timeout=5)


def q(path, sql, *args):
    con = db(path)
    try:
        return con.execute(sql, args).fetchall()
    finally:
        con.close()


def expect(cond, what):
    if not cond:
        print("FAILED:", what)
        sys.exit(1)


def nntp(path, p):
    guest = nntplib.NNTP("127.0.0.1", p["nntp"], readermode=True, timeout=10)
    _, groups = guest.list()
    expect(groups and all(g.flag == "n" for g in groups), "a guest sees n: %r" % groups)
    guest.quit()

    n = nntplib.NNTP("127.0.0.1", p["nntp"], readermode=True, timeout=10)
    n.starttls(ctx())
    n.login("Ann", PASSWORD)
    _, groups = n.list()
    flags = {g.group: g.flag for g in groups}
    print("list", sorted(flags.items()))
    expect(flags.get("orvik.general-chat") == "y", "Ann may post in general-chat")
    expect(flags.get("orvik.announcements") == "n", "Ann may not post in announcements")
    expect("orvik.sysop-corner" not in flags, "the sysop area is hidden")
    _, count, first, last, name = n.group("orvik.general-chat")
    print("group", count, first, last, name)
    _, overviews = n.over((first, last))
    subjects = [o[1]["subject"] for o in overviews]
    print("over", subjects)
    expect("First post" in subjects, "over lists the first post")
    _, art = n.article(first)
    lines = [l.decode() for l in art.lines]
    expect(".hidden dot line" in lines, "a body line beginning with a dot comes back: %r" % lines)
    _, art2 = n.article("<%d@localhost>" % first)
    expect(art2.number == 0 and art2.lines == art.lines, "by message-id")
    since = datetime.datetime(2000, 1, 1)
    _, ids = n.newnews("orvik.*,!orvik.announcements", since)
    print("newnews", len(ids))
    announce = q(path, "SELECT id FROM messages WHERE area = (SELECT id FROM areas WHERE "
                 "name = 'Announcements')")
    expect(all("<%d@localhost>" % a not in ids for (a,) in announce), "negated wildmat")
    expect("<%d@localhost>" % first in ids, "newnews has the first post")
    _, head = n.head(first + 1)
    evil = [l.decode() for l in head.lines]
    print("evil head", evil)
    expect(sum(1 for l in evil if l.startswith("Subject:")) == 1, "one Subject line")
    expect(sum(1 for l in evil if l.startswith("From:")) == 1, "one From line")
    expect(not any(l.startswith("X-Injected") for l in evil), "no injected header")
    reply = ("From: whoever <x@y>\r\nNewsgroups: orvik.general-chat\r\nSubject: Re: First post"
             "\r\nReferences: <999@elsewhere> <%d@localhost>\r\n\r\nA reply.\r\n" % first)
    resp = n.post(reply.encode().splitlines(keepends=True))
    print("post", resp)
    expect(resp.startswith("240 Article received <") and resp.endswith("@localhost>"), resp)
    new_id = int(resp.split("<")[1].split("@")[0])
    row = q(path, "SELECT replyto, toname FROM messages WHERE id = ?", new_id)
    expect(row == [(first, "Bob")], "reply stored with its parent: %r" % row)
    mark = q(path, "SELECT msgid FROM lastread WHERE user = (SELECT id FROM users WHERE "
             "handle = 'Ann') AND area = (SELECT area FROM messages WHERE id = ?)", new_id)
    expect(mark == [(new_id,)], "lastread raised: %r" % mark)
    held = n.post(b"Newsgroups: orvik.moderated\r\nSubject: Hello\r\n\r\nWaits.\r\n".splitlines(True))
    expect(held == "240 Article received, and waiting for the sysop to approve it", held)
    try:
        n.post(b"Newsgroups: orvik.general-chat\r\nSubject: Bad\r\n\r\nThis is spamword.\r\n"
               .splitlines(True))
        expect(False, "a banned word is refused")
    except nntplib.NNTPTemporaryError as e:
        expect(str(e) == "441 It has words this BBS doesn't allow", str(e))
    n.quit()

    s = nntplib.NNTP_SSL("127.0.0.1", p["nntps"], ssl_context=ctx(), readermode=True, timeout=10)
    s.login("Ann", PASSWORD)
    _, count2, _, _, _ = s.group("orvik.general-chat")
    expect(count2 == count + 1, "the TLS port sees the new reply")
    s.quit()
    print("nntp ok")


def nntp_no_guest(path, p):
    n = nntplib.NNTP("127.0.0.1", p["nntp"], readermode=True, timeout=10)
    caps = n.getcapabilities()
    expect("READER" in caps, "capabilities before login")
    expect(n.help()[0].startswith("100"), "help")
    n.date()
    try:
        n.list()
        expect(False, "LIST needs a login")
    except nntplib.NNTPTemporaryError as e:
        expect(str(e).startswith("480 Authentication required"), str(e))
    n.quit()
    print("no guest ok")


def pop3_session(box):
    count, size = box.stat()
    _, lines, _ = box.list()
    _, uidls, _ = box.uidl()
    return count, size, [l.decode() for l in lines], [u.decode() for u in uidls]


def pop3(path, p):
    for how in ("plain", "stls", "ssl"):
        if how == "ssl":
            box = poplib.POP3_SSL("127.0.0.1", p["pop3s"], context=ctx(), timeout=10)
        else:
            box = poplib.POP3("127.0.0.1", p["pop3"], timeout=10)
            if how == "stls":
                box.stls(ctx())
        box.user("Ann")
        box.pass_(PASSWORD)
        count, size, lines, uidls = pop3_session(box)
        print(how, count, size, lines, uidls)
        ids = [i for (i,) in q(path, "SELECT id FROM mail WHERE touser = (SELECT id FROM users "
                               "WHERE handle = 'Ann') ORDER BY id")]
        expect(count == len(ids) and uidls == ["%d mail-%d" % (k + 1, i) for k, i in
                                               enumerate(ids)], "uidl")
        _, top, _ = box.top(1, 0)
        expect(top[-1] == b"" and any(l.startswith(b"Subject:") for l in top), "top 0: %r" % top)
        resp, msg, octets = box.retr(1)
        listed = int(lines[0].split()[1])
        expect(int(resp.split()[1]) == listed, "octets match the list: %r" % resp)
        expect(b".starts with a dot" in msg, "a dot line comes back intact: %r" % msg)
        expect(q(path, "SELECT isread FROM mail WHERE id = ?", ids[0]) == [(1,)], "isread")
        frm = [l.decode() for l in msg if l.startswith(b"From:")]
        print("from", frm)
        box.quit()
    box = poplib.POP3("127.0.0.1", p["pop3"], timeout=10)
    box.user("Ann")
    box.pass_(PASSWORD)
    _, msg, _ = box.retr(2)
    expect(b"From: Bob Smith (1:234/56) <Bob_Smith@f56.n234.z1.fidonet.org>" in msg,
           "netmail sender: %r" % msg)
    heads = [l for l in msg if b"Injected" in l or l.startswith(b"Subject:")]
    expect(len([l for l in msg if l.startswith(b"Subject:")]) == 1 and
           not any(l.startswith(b"X-Injected") for l in msg), "one subject line: %r" % heads)
    box.dele(1)
    try:
        box.dele(1)
        expect(False, "second dele")
    except poplib.error_proto as e:
        expect(str(e) == "b'-ERR That message is deleted'", str(e))
    box.rset()
    box.dele(1)
    before = q(path, "SELECT COUNT(*) FROM mail")[0][0]
    box.sock.close()  # dropped: nothing is deleted
    box2 = poplib.POP3("127.0.0.1", p["pop3"], timeout=10)
    box2.user("Ann")
    box2.pass_(PASSWORD)
    expect(q(path, "SELECT COUNT(*) FROM mail")[0][0] == before, "a drop deletes nothing")
    box2.dele(1)
    box2.quit()
    expect(q(path, "SELECT COUNT(*) FROM mail")[0][0] == before - 1, "quit deletes")
    bad = poplib.POP3("127.0.0.1", p["pop3"], timeout=10)
    bad.user("Ann")
    for i in range(3):
        try:
            bad.pass_("wrong")
        except poplib.error_proto as e:
            expect("That handle and password aren't right" in str(e), str(e))
    try:
        bad.stat()
        expect(False, "the third wrong password closes")
    except (poplib.error_proto, OSError, EOFError):
        pass
    print("pop3 ok")


def smtp(path, p):
    s = smtplib.SMTP("127.0.0.1", p["smtp"], timeout=10)
    s.ehlo("client")
    s.starttls(context=ctx())
    s.ehlo("client")
    s.login("Ann", PASSWORD)  # PLAIN
    s.sendmail("ann@x", ["Ann@localhost"], "Subject: By SMTP\r\n\r\nHello over SMTP.\r\n")
    try:
        s.sendmail("ann@x", ["someone@example.com"], "Subject: x\r\n\r\nx\r\n")
        expect(False, "foreign domain")
    except smtplib.SMTPRecipientsRefused as e:
        code, text = list(e.recipients.values())[0]
        expect(code == 550 and text.decode().startswith("5.7.1 This server only delivers to"),
               text)
    rcpts = ["Ann@localhost"] * 51
    refused = s.sendmail("ann@x", rcpts, "Subject: many\r\n\r\nMany.\r\n")
    print("refused", refused)
    expect(list(refused.values()) == [(452, b"4.5.3 Too many recipients")], refused)
    expect(q(path, "SELECT COUNT(*) FROM mail WHERE subject = 'many'")[0][0] == 50, "50 delivered")
    head = b"Subject: big\r\n\r\n"
    body = head + (b"x" * 998 + b"\r\n") * ((2097152 - len(head)) // 1000)
    body += b"y" * (2097152 - len(body) - 2) + b"\r\n"
    assert len(body) == 2097152
    s.sendmail("ann@x", ["Ann@localhost"], body)
    try:
        s.sendmail("ann@x", ["Ann@localhost"], b"z" + body)
        expect(False, "one byte too many")
    except smtplib.SMTPDataError as e:
        expect(e.smtp_code == 552 and e.smtp_error == b"5.3.4 That's too big", e)
    s.quit()
    t = smtplib.SMTP_SSL("127.0.0.1", p["smtps"], context=ctx(), timeout=10)
    t.user, t.password = "Ann", PASSWORD
    t.ehlo("client")
    t.auth("LOGIN", t.auth_login)
    t.sendmail("ann@x", ["Ann@localhost"], "Subject: By LOGIN\r\n\r\nLogin.\r\n")
    t.quit()
    box = poplib.POP3("127.0.0.1", p["pop3"], timeout=10)
    box.user("Ann")
    box.pass_(PASSWORD)
    count = box.stat()[0]
    _, msg, _ = box.retr(count)
    expect(b"Subject: By LOGIN" in msg and b"Login." in msg, msg)
    box.quit()
    print("smtp ok")


def smtp_fido(path, p):
    s = smtplib.SMTP("127.0.0.1", p["smtp"], timeout=10)
    s.login("Ann", PASSWORD)
    for domain in ("fidonet.org", "fidonet.net"):
        s.sendmail("a@b", ["John_Smith@p3.f2.n250.z2." + domain],
                   "Subject: Netmail\r\n\r\nTo FidoNet.\r\n")
    rows = q(path, "SELECT toname, toaddr, fromname FROM netmail_out")
    expect(rows == [("John Smith", "2:250/2.3", "Ann")] * 2, rows)
    s.quit()
    low = smtplib.SMTP("127.0.0.1", p["smtp"], timeout=10)
    low.login("Newbie", PASSWORD)
    try:
        low.sendmail("a@b", ["John_Smith@f2.n250.z2.fidonet.org"], "Subject: x\r\n\r\nx\r\n")
        expect(False, "below netmail_level")
    except smtplib.SMTPRecipientsRefused as e:
        code, text = list(e.recipients.values())[0]
        expect((code, text) == (550, b"5.7.1 Netmail isn't available to you"), text)
    low.quit()
    print("fido ok")


def tls_only(path, p):
    n = nntplib.NNTP("127.0.0.1", p["nntp"], readermode=True, timeout=10)
    try:
        n.login("Ann", PASSWORD)
        expect(False, "nntp plain password")
    except nntplib.NNTPError as e:
        expect(str(e) == "483 Passwords only over TLS here: port %d" % p["nntps"], str(e))
    n.quit()
    n = nntplib.NNTP("127.0.0.1", p["nntp"], readermode=True, timeout=10)
    n.starttls(ctx())
    n.login("Ann", PASSWORD)
    n.quit()
    box = poplib.POP3("127.0.0.1", p["pop3"], timeout=10)
    box.user("Ann")
    try:
        box.pass_(PASSWORD)
        expect(False, "pop3 plain password")
    except poplib.error_proto as e:
        expect(str(e) == "b'-ERR [AUTH] Passwords only over TLS here: port %d'" % p["pop3s"],
               str(e))
    box.quit()
    box = poplib.POP3("127.0.0.1", p["pop3"], timeout=10)
    box.stls(ctx())
    box.user("Ann")
    box.pass_(PASSWORD)
    box.quit()
    s = smtplib.SMTP("127.0.0.1", p["smtp"], timeout=10)
    try:
        s.login("Ann", PASSWORD)
        expect(False, "smtp plain password")
    except smtplib.SMTPAuthenticationError as e:
        expect(e.smtp_code == 538 and e.smtp_error.decode() ==
               "5.7.11 Passwords only over TLS here: port %d" % p["smtps"], e)
    s.starttls(context=ctx())
    s.login("Ann", PASSWORD)
    s.quit()
    print("tls only ok")


def two_at_once(path, p):
    results = {}

    def one(source, password):
        s = smtplib.SMTP("127.0.0.1", p["smtp"], timeout=10, source_address=(source, 0))
        s.ehlo("x")
        barrier.wait()
        s.starttls(context=ctx())
        try:
            s.login("Ann", password)
            results[source] = "in"
        except smtplib.SMTPAuthenticationError:
            results[source] = "refused"
        s.quit()

    barrier = threading.Barrier(2)
    threads = [threading.Thread(target=one, args=("127.0.0.2", PASSWORD)),
               threading.Thread(target=one, args=("127.0.0.3", "wrong"))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    expect(results == {"127.0.0.2": "in", "127.0.0.3": "refused"}, results)
    print("two ok")


def rss_kb(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def flood(path, p):
    before = rss_kb(p["pid"])
    c = socket.create_connection(("127.0.0.1", p["nntp"]))
    c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    # 900 KB of commands, under the 1 MiB + 64 KiB a session may hold: their 27 MB of replies
    # would be the growth if output that waits were not capped.
    c.sendall(b"HELP\r\n" * 150000)
    n = nntplib.NNTP("127.0.0.1", p["nntp"], readermode=True, timeout=10)
    for i in range(20):
        _, groups = n.list()
        expect(len(groups) > 0, "the second reader is served")
    n.quit()
    grown = rss_kb(p["pid"]) - before
    print("grown kB", grown)
    expect(grown < 16 * 1024, "the server grew by %d kB" % grown)
    c.close()
    print("flood ok")


if __name__ == "__main__":
    ports = dict((k, int(v)) for k, v in (a.split("=") for a in sys.argv[3:]))
    globals()[sys.argv[1]](sys.argv[2], ports)

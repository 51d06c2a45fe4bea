"""The web BBS as a member's browser sees it, against the running board.

Usage: bbs_web_check.py BASE_URL DB_PATH PASSWORD

Logs in Ann (level 50), Bob (50) and Cy (10) with the callers' password, parses every page Ann
can reach with html.parser, checks the form token of every form that posts and the refusals
without it, then posts, reacts, follows, mails, searches and uploads, checking the database
with sqlite3. Prints "ok" at the end; any failed check raises and exits 1.
"""
import http.client
import re
import sqlite3
import sys
import urllib.parse
from html.parser import HTMLParser

BASE = urllib.parse.urlsplit(sys.argv[1])
DB = sys.argv[2]
PASSWORD = sys.argv[3]


def request(method, path, cookie="", body=b"", ctype="application/x-www-form-urlencoded"):
    conn = http.client.HTTPConnection(BASE.hostname, BASE.port, timeout=10)
    headers = {"Content-Type": ctype}
    if cookie:
        headers["Cookie"] = cookie
    conn.request(method, path, body=body, headers=headers)
    r = conn.getresponse()
    data = r.read()
    conn.close()
    return r.status, dict((k.lower(), v) for k, v in r.getheaders()), data.decode("utf-8", "replace")


def form_post(path, cookie, fields):
    return request("POST", path, cookie, urllib.parse.urlencode(fields).encode())


def db(sql, *args):
    c = sqlite3.connect(DB, timeout=5)
    try:
        return c.execute(sql, args).fetchall()
    finally:
        c.close()


def db_exec(sql, *args):
    c = sqlite3.connect(DB, timeout=5)
    c.execute(sql, args)
    c.commit()
    c.close()


def check(cond, what):
    if not cond:
        raise AssertionError(what)


class Forms(HTMLParser):
    """Every form with its method, action and fields (inputs, textareas, buttons)."""

    def __init__(self):
        super().__init__()
        self.forms, self.current, self.textarea, self.marks = [], None, None, 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "form":
            self.current = {"method": (a.get("method") or "get").lower(),
                            "action": a.get("action", ""), "fields": {}, "buttons": []}
            self.forms.append(self.current)
        elif tag == "mark":
            self.marks += 1
        elif self.current is not None and tag == "input" and a.get("name"):
            self.current["fields"][a["name"]] = a.get("value") or ""
        elif self.current is not None and tag == "textarea":
            self.textarea = a.get("name")
            self.current["fields"][self.textarea] = ""
        elif self.current is not None and tag == "button":
            self.current["buttons"].append(a)

    def handle_data(self, data):
        if self.textarea and self.current is not None:
            self.current["fields"][self.textarea] += data

    def handle_endtag(self, tag):
        if tag == "textarea":
            self.textarea = None
        elif tag == "form":
            self.current = None


def parse(html):
    p = Forms()
    p.feed(html)
    return p


def log_in(handle):
    status, headers, _ = form_post("/bbs/login", "", {"u": handle, "p": PASSWORD, "back": "/bbs/new"})
    check(status == 303 and headers.get("location") == "/bbs/new", "login of " + handle)
    cookie = headers["set-cookie"].split(";")[0]
    return cookie


def token_of(cookie):
    _, _, html = request("GET", "/bbs/following", cookie)
    return [f for f in parse(html).forms if f["method"] == "post"][0]["fields"]["f"]


def counts():
    return [db("SELECT COUNT(*) FROM " + t)[0][0]
            for t in ("messages", "follows", "reactions", "mail", "heldposts")]


ann, bob, cy = log_in("Ann"), log_in("bob"), log_in("Cy")
ann_token, bob_token = token_of(ann), token_of(bob)
db_exec("UPDATE users SET signature = 'Ann of the BBS' WHERE handle = 'Ann'")
first = db("SELECT MIN(id) FROM messages WHERE area = 20")[0][0]
mail_id = db("SELECT MAX(id) FROM mail WHERE touser = (SELECT id FROM users WHERE handle = 'Ann')")[0][0]

# Every page Ann can reach: each form that posts carries f with her session's token.
pages = ["/bbs", "/bbs/new", "/bbs/area/20", "/bbs/msg/%d" % first, "/bbs/post?area=20",
         "/bbs/search?q=hello", "/bbs/following", "/bbs/user/Bob", "/bbs/mail",
         "/bbs/mail/%d" % mail_id, "/bbs/mail/new", "/bbs/upload"]
action_forms = {}
for page in pages:
    status, _, html = request("GET", page, ann)
    check(status == 200, "status of " + page)
    for form in parse(html).forms:
        if form["method"] != "post":
            continue
        check(form["fields"].get("f") == ann_token, "token in a form of " + page)
        action_forms.setdefault(form["action"], (page, form))
    if page == "/bbs/upload":
        check("/bbs/upload?f=" + ann_token in html, "the upload script's token")
for action in ("/bbs/post", "/bbs/follow", "/bbs/react", "/bbs/mail/send", "/bbs/mail/delete"):
    check(action in action_forms, "a form posting to " + action)

# Without f, or with Bob's token, every action is refused and nothing changes.
before = counts()
for action, (page, form) in action_forms.items():
    fields = dict(form["fields"])
    fields.setdefault("subject", "x")
    fields.setdefault("body", "x")
    for variant in ("none", "other"):
        if variant == "none":
            fields.pop("f", None)
        else:
            fields["f"] = bob_token
        status, _, body = form_post(action, ann, fields)
        check(status == 403 and body == "Reload the page and try again.", "403 of " + action)
status, _, body = request("POST", "/bbs/upload?area=uploads&name=t.zip", ann,
                          ("f=" + ann_token).encode())
check(status == 403 and body == "Reload the page and try again.", "upload token in the body")
check(counts() == before, "nothing changed by refused posts")

# A reply from the message page's own form.
_, _, html = request("GET", "/bbs/msg/%d" % first, ann)
reply = [f for f in parse(html).forms if f["action"] == "/bbs/post"][0]
fields = dict(reply["fields"])
fields["body"] = fields["body"] + "I agree.\n"
status, headers, _ = form_post("/bbs/post", ann, fields)
new_id = int(re.match(r"/bbs/msg/(\d+)$", headers.get("location", "")).group(1))
row = db("SELECT body, replyto, toname FROM messages WHERE id = ?", new_id)[0]
check(row[0].endswith("I agree.\n-- \nAnn of the BBS\n"), "the signature after -- : %r" % row[0])
check(row[1] == first and row[2] == "Bob", "reply fields")

# Held, rejected, and a replyto of another area.
status, headers, _ = form_post("/bbs/post", ann, {"f": ann_token, "area": "21", "subject": "Mod", "body": "x"})
check(headers.get("location") == "/bbs/area/21?note=held", "held: %r" % headers.get("location"))
_, _, html = request("GET", "/bbs/area/21?note=held", ann)
check("<p class=note>Your message is waiting for the sysop" in html, "the held note")
status, headers, _ = form_post("/bbs/post", ann,
                               {"f": ann_token, "area": "20", "subject": "Rude", "body": "a badword here"})
check(headers.get("location") == "/bbs/area/20?note=rejected", "rejected")
other = db("SELECT MIN(id) FROM messages WHERE area = 22")[0][0]
status, headers, _ = form_post("/bbs/post", ann, {"f": ann_token, "area": "20", "subject": "Hop",
                                                  "body": "x", "replyto": str(other)})
hop = int(headers["location"].rsplit("/", 1)[1])
check(db("SELECT replyto FROM messages WHERE id = ?", hop)[0][0] == 0, "replyto of another area")

# Reactions.
def my_kind():
    rows = db("SELECT kind FROM reactions WHERE msg = ? AND user = (SELECT id FROM users WHERE handle = 'Ann')", first)
    return rows[0][0] if rows else None


form_post("/bbs/react", ann, {"f": ann_token, "m": str(first), "k": "1"})
check(my_kind() == 1, "reaction 1")
_, _, html = request("GET", "/bbs/msg/%d" % first, ann)
react = [f for f in parse(html).forms if f["action"] == "/bbs/react"][0]
mine = [b for b in react["buttons"] if "mine" in (b.get("class") or "")]
check(len(mine) == 1 and mine[0]["value"] == "0" and mine[0]["title"] == "Like", "own button")
for k in ("0", "6"):
    form_post("/bbs/react", ann, {"f": ann_token, "m": str(first), "k": "3"})
    form_post("/bbs/react", ann, {"f": ann_token, "m": str(first), "k": k})
    check(my_kind() is None, "k %s removes" % k)

# Follows: an area, a thread, a person by handle; oneself changes nothing; Stop removes.
def follows():
    return sorted(db("SELECT kind, target FROM follows WHERE user = (SELECT id FROM users WHERE handle = 'Ann')"))


bob_id = db("SELECT id FROM users WHERE handle = 'Bob'")[0][0]
form_post("/bbs/follow", ann, {"f": ann_token, "kind": "area", "t": "20"})
form_post("/bbs/follow", ann, {"f": ann_token, "kind": "thread", "t": str(first), "back": str(first)})
form_post("/bbs/follow", ann, {"f": ann_token, "kind": "user", "who": " bob ", "back": "following"})
form_post("/bbs/follow", ann, {"f": ann_token, "kind": "user", "who": "bob", "back": "following"})
form_post("/bbs/follow", ann, {"f": ann_token, "kind": "user", "who": "Ann", "back": "following"})
check(follows() == sorted([("area", 20), ("thread", first), ("user", bob_id)]), "follows %r" % follows())
form_post("/bbs/follow", ann, {"f": ann_token, "kind": "area", "t": "20", "back": "following"})
check(("area", 20) not in follows(), "Stop removes")

# The following page lists the alerts and clears the navigation count.
ann_id = db("SELECT id FROM users WHERE handle = 'Ann'")[0][0]
db_exec("INSERT INTO alerts(user, msg, why, made, seen) VALUES(?, ?, 'a thread you follow', 0, 0)", ann_id, first)
_, _, html = request("GET", "/bbs", ann)
check("Following (1)</a>" in html, "the alert count")
_, _, html = request("GET", "/bbs/following", ann)
check("<a href=/bbs/msg/%d>" % first in html, "the alert listed")
_, _, html = request("GET", "/bbs", ann)
check("<a href=/bbs/following>Following</a>" in html, "the count gone")

# Profiles.
_, _, html = request("GET", "/bbs/user/Bob", ann)
check(re.search(r"Badges \(\d+ of 26\)", html), "badges of 26")
check(any(f["action"] == "/bbs/follow" for f in parse(html).forms), "follow button on Bob")
_, _, html = request("GET", "/bbs/user/Ann", ann)
check(not any(f["action"] == "/bbs/follow" for f in parse(html).forms), "none on one's own")

# Mail: another capitalisation reaches Bob; nobody gives the note; read marks read; a delete of
# Bob's mail id by Ann deletes nothing.
status, headers, _ = form_post("/bbs/mail/send", ann, {"f": ann_token, "to": "bOB", "subject": "Hi", "body": "there"})
check(headers.get("location") == "/bbs/mail?sent=1", "sent")
_, _, html = request("GET", "/bbs", bob)
check("Mail (1)</a>" in html, "Bob's mail count")
status, headers, _ = form_post("/bbs/mail/send", ann, {"f": ann_token, "to": "No Body", "subject": "Hi", "body": "x"})
check(headers.get("location") == "/bbs/mail/new?to=No%20Body&bad=1", "no such user")
_, _, html = request("GET", headers["location"], ann)
check("There's nobody called No Body here." in html, "the note naming him")
bobs = db("SELECT id FROM mail WHERE touser = ?", bob_id)[0][0]
request("GET", "/bbs/mail/%d" % bobs, bob)
check(db("SELECT isread FROM mail WHERE id = ?", bobs)[0][0] == 1, "read marks it read")
form_post("/bbs/mail/delete", ann, {"f": ann_token, "id": str(bobs)})
check(db("SELECT COUNT(*) FROM mail WHERE id = ?", bobs)[0][0] == 1, "another's mail stays")

# Search: marks, counters, no file of a hidden area.
searches = int((db("SELECT value FROM stats WHERE key = 'searches'") or [["0"]])[0][0])
_, _, html = request("GET", "/bbs/search?q=zebra", ann)
check(parse(html).marks >= 1, "mark elements")
check(int(db("SELECT value FROM stats WHERE key = 'searches'")[0][0]) == searches + 1, "searches")
check(db("SELECT n FROM ustats WHERE user = ? AND key = 'search'", ann_id)[0][0] >= 1, "ustats")
check("open/zebra.txt" in html and "secret" not in html, "file hits")

# Uploads.
def upload(cookie, token, area, name, body, desc="Demo"):
    q = urllib.parse.urlencode({"f": token, "area": area, "name": name, "desc": desc})
    return request("POST", "/bbs/upload?" + q, cookie, body, "application/octet-stream")[2]


answer = upload(ann, ann_token, "uploads", "a.zip", b"PK\x03\x04zip")
check(answer == "Uploaded: a.zip is in uploads (7B). Thank you!", answer)
refusals = [
    ("uploads", "files.bbs", b"x", "That name can't be used."),
    ("uploads", "AREA.TXT", b"x", "That name can't be used."),
    ("uploads", ".hidden", b"x", "That name can't be used."),
    ("uploads", "my file.zip", b"x", "Letters, digits, . - and _ only in the name."),
    ("uploads", "b" * 41, b"x", "That name can't be used."),
    ("uploads", "a.zip", b"x", "There's a file called that already."),
    ("uploads", "e.zip", b"", "Nothing came."),
    ("open", "c.zip", b"x", "There's no such file area."),
]
for area, name, body, text in refusals:
    got = upload(ann, ann_token, area, name, body)
    check(got == text, "%s/%s: %r" % (area, name, got))
got = upload(cy, token_of(cy), "uploads", "d.zip", b"x")
check(got == "Uploads are for members.", "level 10: %r" % got)
print("ok")

#!/usr/bin/python3
"""Reads every page of the sysop panel with a session cookie and checks that each form that
posts carries the hidden form token f; then posts each action without f and with another
session's token and expects 403 for all of them.

The raw-body uploads take their token in the query only: one sent in the body, or another
session's in the query, gets 403 too.

usage: panel_forms.py base-url cookie other-form-token [more pages, e.g. /files?a=games]
Prints one line per problem and "N passed, M failed" at the end; exit 1 on any failure."""
import html.parser
import sys
import urllib.error
import urllib.request

PAGES = ["", "/users", "/areas", "/log", "/security", "/wyrm", "/stats", "/schedule", "/held",
         "/groups", "/files", "/screens", "/pages", "/fido"] + sys.argv[4:]
ACTIONS = ["kick", "broadcast", "user", "area", "merge", "ban", "backup", "wyrmsave",
           "wyrmreset", "runevent", "poll", "held", "group", "filearea", "file", "screen"]
UPLOADS = ["upload", "fileup?a=games&n=x.txt", "screenup?w=screens&n=x.txt"]


class Forms(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.forms = []  # [action, has f]
        self.inside = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "form" and a.get("method") == "post":
            self.forms.append([a.get("action"), False])
            self.inside = True
        elif tag == "input" and self.inside and a.get("type") == "hidden" and a.get("name") == "f":
            if a.get("value"):
                self.forms[-1][1] = True

    def handle_endtag(self, tag):
        if tag == "form":
            self.inside = False


def fetch(url, cookie, body=None):
    req = urllib.request.Request(url, data=body, headers={"Cookie": cookie})
    try:
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.status, r.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode("utf-8", "replace")


def main():
    base, cookie, other = sys.argv[1], sys.argv[2], sys.argv[3]
    passed = failed = 0
    for page in PAGES:
        status, text = fetch(base + "/sysop" + page, cookie)
        parser = Forms()
        parser.feed(text)
        if status != 200 or "<h1>Log in</h1>" in text:
            print("page /sysop%s: status %d, not the page" % (page, status))
            failed += 1
            continue
        for action, has in parser.forms:
            if has:
                passed += 1
            else:
                print("page /sysop%s: form to %s without f" % (page, action))
                failed += 1
    for action in ACTIONS:
        for body in (b"n=1&id=2&do=delete&a=2&b=3&ip=10.9.9.9", ("f=%s&ip=10.9.9.9&do=ban" % other).encode()):
            status, text = fetch(base + "/sysop/" + action, cookie, body)
            if status == 403 and text == "Reload the page and try again.":
                passed += 1
            else:
                print("post %s: %d %r" % (action, status, text[:60]))
                failed += 1
    # The session's own token, as its pages carry it: in an upload's body it still counts for
    # nothing.
    own = fetch(base + "/sysop", cookie)[1].split("name=f value=", 1)[-1][:24]
    for upload in UPLOADS:
        sep = "&" if "?" in upload else "?"
        for url, body in ((base + "/sysop/" + upload, ("f=%s\nPN,30000\n" % own).encode()),
                          (base + "/sysop/" + upload + sep + "f=" + other, b"PN,30000\n")):
            status, text = fetch(url, cookie, body)
            if status == 403 and text == "Reload the page and try again.":
                passed += 1
            else:
                print("upload %s: %d %r" % (upload, status, text[:60]))
                failed += 1
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


main()

#!/usr/bin/python3
"""A feed server that misbehaves, for the feed fetch tests.

usage: feed_server.py port folder
  /flaky      the folder's rss.xml the first time, then 500 (each 500 counted in
              folder/count500)
  /endless    200 and a body that never ends
  /tofile     a redirect to a file: address
  /broken     500, every time
  /moved?to=U the folder's rss.xml the first time (for each whole path), then a
              redirect to U
  anything else: the folder's files, as http.server serves them."""
import functools
import http.server
import os
import sys
import urllib.parse

FOLDER = sys.argv[2]
served = {"flaky": 0, "moved": set()}


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def rss(self):
        with open(os.path.join(FOLDER, "rss.xml"), "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/moved":
            if self.path not in served["moved"]:
                served["moved"].add(self.path)
                self.rss()
                return
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            self.send_response(302)
            self.send_header("Location", query["to"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/flaky":
            served["flaky"] += 1
            if served["flaky"] == 1:
                self.rss()
                return
            count = os.path.join(FOLDER, "count500")
            n = int(open(count).read()) if os.path.exists(count) else 0
            with open(count + ".new", "w") as f:
                f.write(str(n + 1))
            os.replace(count + ".new", count)
            self.send_error(500, "Broken on purpose")
        elif path == "/broken":
            self.send_error(500, "Broken on purpose")
        elif path == "/endless":
            self.send_response(200)
            self.send_header("Content-Type", "application/rss+xml")
            self.end_headers()
            chunk = b"<item><title>more</title></item>\n" * 2000
            try:
                while True:
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
        elif path == "/tofile":
            self.send_response(302)
            self.send_header("Location", "file:///etc/passwd")
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            super().do_GET()


handler = functools.partial(Handler, directory=FOLDER)
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()

#!/usr/bin/python3
"""A remote ActivityPub server for the end-to-end tests, on loopback.

Serves actors (/users/<name>) with its own RSA key, takes POSTs at /inbox and
/users/<name>/inbox, and checks every request the board sends it: the HTTP
signature against the key the board publishes in its actor document, and the
Digest. A control interface under /ctl lets the test make it send signed
activities to the board and read what it received.

  ap_peer.py --bind 127.0.0.1 --port-file FILE
"""
import argparse
import base64
import email.utils
import hashlib
import json
import threading
import time
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa

KEY = rsa.generate_private_key(public_exponent=65537, key_size=2048)
PUBLIC_PEM = KEY.public_key().public_bytes(
    serialization.Encoding.PEM,
    serialization.PublicFormat.SubjectPublicKeyInfo).decode()

STATE = {"records": [], "inbox_status": 202, "base": ""}
LOCK = threading.Lock()
RELEASE = threading.Event()
BOARD_KEYS = {}


def digest_of(body):
    return "SHA-256=" + base64.b64encode(hashlib.sha256(body).digest()).decode()


def sign(text, key=KEY):
    return base64.b64encode(
        key.sign(text.encode(), padding.PKCS1v15(), hashes.SHA256())).decode()


def signature_params(value):
    out = {}
    for part in value.split('",'):
        if "=" in part:
            name, _, rest = part.partition("=")
            out[name.strip()] = rest.strip().strip('"')
    return out


def board_key(key_id):
    """The board's public key, fetched from its actor document once."""
    actor = key_id.split("#")[0]
    if actor not in BOARD_KEYS:
        req = urllib.request.Request(actor, headers={"Accept": "application/activity+json"})
        with urllib.request.urlopen(req, timeout=10) as answer:
            doc = json.loads(answer.read())
        BOARD_KEYS[actor] = doc["publicKey"]["publicKeyPem"]
    return serialization.load_pem_public_key(BOARD_KEYS[actor].encode())


def check_signature(handler, body):
    """(signature verified, digest matches) of a request the board sent."""
    params = signature_params(handler.headers.get("Signature", ""))
    lines = []
    for name in params.get("headers", "date").split(" "):
        if name == "(request-target)":
            lines.append("(request-target): %s %s" % (handler.command.lower(), handler.path))
        else:
            lines.append("%s: %s" % (name, handler.headers.get(name, "")))
    try:
        board_key(params["keyId"]).verify(
            base64.b64decode(params["signature"]), "\n".join(lines).encode(),
            padding.PKCS1v15(), hashes.SHA256())
        verified = True
    except Exception:  # a wrong signature or a missing part alike
        verified = False
    digest_ok = handler.headers.get("Digest") == digest_of(body) if body else None
    return verified, digest_ok, params


def actor_doc(name):
    base = STATE["base"]
    return {
        "@context": ["https://www.w3.org/ns/activitystreams", "https://w3id.org/security/v1"],
        "id": "%s/users/%s" % (base, name),
        "type": "Person",
        "preferredUsername": name,
        "inbox": "%s/users/%s/inbox" % (base, name),
        "endpoints": {"sharedInbox": base + "/inbox"},
        "publicKey": {"id": "%s/users/%s#main-key" % (base, name),
                      "owner": "%s/users/%s" % (base, name), "publicKeyPem": PUBLIC_PEM},
    }


def send_signed(spec):
    """Signs and POSTs an activity to the board; returns its status and body."""
    body = json.dumps(spec["activity"]).encode()
    url = spec["to"]
    rest = url.split("://", 1)[1]
    host, _, path = rest.partition("/")
    path = "/" + path
    key_id = spec.get("key_id") or "%s/users/%s#main-key" % (STATE["base"], spec["actor"])
    when = time.time() - spec.get("age", 0)
    date = email.utils.formatdate(when, usegmt=True)
    digest = digest_of(body)
    headers_list = spec.get("headers", "(request-target) host date digest")
    values = {"(request-target)": "post " + path, "host": host, "date": date, "digest": digest}
    signing = "\n".join("%s: %s" % (n, values.get(n, "")) for n in headers_list.split(" "))
    signature = 'keyId="%s",algorithm="rsa-sha256",headers="%s",signature="%s"' % (
        key_id, headers_list, sign(signing))
    if spec.get("tamper") == "body":
        body = body.replace(b"}", b' ,"x":1}', 1) if b"}" in body else body + b" "
    headers = {"Host": host, "Date": date, "Digest": digest,
               "Content-Type": "application/activity+json"}
    if not spec.get("unsigned"):
        headers["Signature"] = signature
    req = urllib.request.Request(url, data=body, headers=headers, method="POST")
    try:
        with urllib.request.urlopen(req, timeout=10) as answer:
            return answer.status, answer.read().decode()
    except urllib.error.HTTPError as err:
        return err.code, err.read().decode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", kind="application/activity+json"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def record(self, body):
        verified, digest_ok, params = check_signature(self, body)
        entry = {"method": self.command, "path": self.path, "verified": verified,
                 "digest_ok": digest_ok, "key_id": params.get("keyId", ""),
                 "headers": params.get("headers", ""), "host": self.headers.get("Host", ""),
                 "user_agent": self.headers.get("User-Agent", ""),
                 "body": body.decode("utf-8", "replace"), "at": time.time()}
        with LOCK:
            STATE["records"].append(entry)

    def do_GET(self):
        if self.path == "/ctl/log":
            with LOCK:
                data = json.dumps(STATE["records"]).encode()
            return self.answer(200, data, "application/json")
        if self.path.startswith("/hold/"):
            with LOCK:
                STATE["records"].append({"method": "GET", "path": self.path, "held": True})
            RELEASE.wait(120)
            return self.answer(404)
        if self.path.startswith("/users/"):
            self.record(b"")
            name = self.path[len("/users/"):].split("/")[0]
            return self.answer(200, json.dumps(actor_doc(name)).encode())
        self.answer(404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path == "/ctl/send":
            status, text = send_signed(json.loads(body))
            return self.answer(200, json.dumps({"status": status, "body": text}).encode(),
                               "application/json")
        if self.path == "/ctl/burst":
            spec = json.loads(body)
            codes = [send_signed(spec)[0] for _ in range(spec["count"])]
            return self.answer(200, json.dumps(codes).encode(), "application/json")
        if self.path.startswith("/ctl/status/"):
            STATE["inbox_status"] = int(self.path.rsplit("/", 1)[1])
            return self.answer(200, b"{}", "application/json")
        if self.path == "/ctl/release":
            RELEASE.set()
            return self.answer(200, b"{}", "application/json")
        if self.path == "/inbox" or self.path.endswith("/inbox"):
            self.record(body)
            return self.answer(STATE["inbox_status"], b"", "text/plain")
        self.answer(404)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    ThreadingHTTPServer.request_queue_size = 512
    ThreadingHTTPServer.daemon_threads = True
    server = ThreadingHTTPServer((args.bind, 0), Handler)
    port = server.server_address[1]
    STATE["base"] = "http://%s:%d" % (args.bind, port)
    with open(args.port_file + ".tmp", "w") as out:
        out.write(str(port))
    import os
    os.rename(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()

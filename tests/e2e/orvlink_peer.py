# A board-link peer written from the link protocol alone (socket, json, hashlib): it connects
# to a board, runs the hello/auth handshake over the shared secret and sends what it is told.
# Usage: orvlink_peer.py PORT SECRET NAME OUTFILE. Commands come one per line on stdin:
#   connect               open the connection (what arrives is logged as "recv <line>")
#   hello [NONCE]         send a hello (a fresh 32-hex-digit nonce by default)
#   auth                  answer the board's hello with the mac over its nonce and our name
#   send LINE             send the line as it is
#   sendmany LINE|LINE..  send several lines in one write
#   long N                send a line of N bytes (no JSON) and its LF
#   event T MEMBERS       send the network event {"t":T,"id":<new>,"bbs":NAME,MEMBERS}
#   quit
# OUTFILE gets "recv <line>", "linked" once the board's auth proves the secret, "badauth" when
# it doesn't, and "closed" when the board closes the connection.
import hashlib
import json
import os
import socket
import sys
import threading

port, secret, name, outfile = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
out = open(outfile, "a", buffering=1)
lock = threading.Lock()
state = {"sock": None, "board_nonce": None, "board_name": None, "our_nonce": None}
hello_seen = threading.Event()


def note(text):
    with lock:
        out.write(text + "\n")
        out.flush()


def mac(nonce, who):
    return hashlib.sha256((secret + ":" + nonce + ":" + who).encode("utf-8")).hexdigest()


def reader(sock):
    buf = b""
    while True:
        try:
            chunk = sock.recv(65536)
        except OSError:
            chunk = b""
        if not chunk:
            note("closed")
            return
        buf += chunk
        while b"\n" in buf:
            line, buf = buf.split(b"\n", 1)
            if not line:
                continue
            text = line.decode("utf-8", "replace")
            note("recv " + text)
            try:
                msg = json.loads(text)
            except ValueError:
                continue
            if msg.get("t") == "hello":
                state["board_nonce"] = msg.get("nonce", "")
                state["board_name"] = msg.get("bbs", "")
                hello_seen.set()
            elif msg.get("t") == "auth":
                good = state["our_nonce"] and msg.get("mac") == mac(state["our_nonce"], state["board_name"] or "")
                note("linked" if good else "badauth")


def send(data):
    state["sock"].sendall(data)


for command in sys.stdin:
    command = command.rstrip("\n")
    word, _, rest = command.partition(" ")
    if word == "connect":
        hello_seen.clear()
        state["sock"] = socket.create_connection(("127.0.0.1", port), timeout=10)
        state["sock"].settimeout(None)
        threading.Thread(target=reader, args=(state["sock"],), daemon=True).start()
    elif word == "hello":
        nonce = rest or os.urandom(16).hex()
        state["our_nonce"] = nonce
        send((json.dumps({"t": "hello", "bbs": name, "v": "1.1.0", "nonce": nonce}) + "\n").encode())
    elif word == "auth":
        hello_seen.wait(10)
        send((json.dumps({"t": "auth", "mac": mac(state["board_nonce"] or "", name)}) + "\n").encode())
    elif word == "send":
        send(rest.encode("utf-8") + b"\n")
    elif word == "sendmany":
        send(b"".join(part.encode("utf-8") + b"\n" for part in rest.split("|")))
    elif word == "long":
        send(b"a" * int(rest) + b"\n")
    elif word == "event":
        kind, _, members = rest.partition(" ")
        head = json.dumps({"t": kind, "id": os.urandom(16).hex(), "bbs": name})[:-1]
        send((head + ("," + members if members else "") + "}\n").encode("utf-8"))
    elif word == "quit":
        break
    note("done " + word)

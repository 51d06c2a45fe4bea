#!/usr/bin/python3
# One gemini request over TLS (the certificate not checked): gemini_fetch.py PORT REQUEST
# writes the whole response, as received, to standard output.
import socket
import ssl
import sys

ctx = ssl.create_default_context()
ctx.check_hostname = False
ctx.verify_mode = ssl.CERT_NONE
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=20) as raw:
    with ctx.wrap_socket(raw, server_hostname="localhost") as s:
        s.sendall(sys.argv[2].encode("utf-8") + b"\r\n")
        out = b""
        while True:
            try:
                chunk = s.recv(65536)
            except ssl.SSLError:
                break
            if not chunk:
                break
            out += chunk
sys.stdout.buffer.write(out)

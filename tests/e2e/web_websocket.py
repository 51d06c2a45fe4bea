#!/usr/bin/python3
"""The board's WebSocket side through python3-websockets and a raw socket.

Usage: web_websocket.py HTTP_PORT HTTPS_PORT CA_FILE MAX_NODES

Checks, in order: every node taken gives 503; the web terminal at 132 by 50 reaches the main
menu and its settings show the size, which resize frames change; a ping is answered with its
payload; /telnet, /x offering "binary" and /ws offering "telnet" get telnet mode with the
option offers; /ws offering "binary" is named back and stays a web terminal; after a close
frame the board's own close (no status) comes after the rest of its output; the same web
terminal over wss with the certificate the board made. Prints "ok" and exits 0, or the
failure and exits 1.
"""
import asyncio
import re
import socket
import ssl
import sys

import websockets

HTTP, HTTPS, CA, MAX_NODES = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[78=>]")
IAC = 255


class Failed(Exception):
    pass


def check(ok, what):
    if not ok:
        raise Failed(what)


def visible(data):
    return ESCAPES.sub(b"", data).decode("utf-8", "replace")


async def read_until(ws, text, seen, timeout=8.0):
    """Collects binary frames until their visible text holds text; the bytes so far."""
    loop = asyncio.get_running_loop()
    end = loop.time() + timeout
    while text not in visible(seen):
        left = end - loop.time()
        if left <= 0:
            raise Failed("never saw %r in %r" % (text, visible(seen)[-600:]))
        frame = await asyncio.wait_for(ws.recv(), left)
        seen += frame if isinstance(frame, bytes) else frame.encode()
    return seen


async def open_ws(url, retry=True, **kw):
    """Opens the socket; a node still being freed from the previous check may give 503 for a
    moment."""
    for _ in range(40 if retry else 1):
        try:
            return await websockets.connect(url, max_size=None, ping_interval=None, **kw)
        except websockets.exceptions.InvalidStatusCode as e:
            if e.status_code != 503 or not retry:
                raise
            await asyncio.sleep(0.05)
    raise Failed("no node came free for " + url)


async def settings_size(ws):
    """From the main menu: the size the settings screen shows, then back to the menu."""
    await ws.send("S")
    screen = await read_until(ws, "(from your terminal)", b"")
    size = re.search(r"Screen size\s+(\d+ x \d+)", visible(screen))
    check(size is not None, "no size on the settings screen")
    await ws.send("Q")
    await read_until(ws, "Main ", b"")
    return size.group(1)


async def reach_main_menu(ws):
    """From the connect to the main menu as a guest, each key prompt on the way answered."""
    await read_until(ws, "handle", b"")
    await ws.send("GUEST\r")
    seen = b""
    while "Main " not in visible(seen):
        try:
            frame = await asyncio.wait_for(ws.recv(), 8.0)
        except asyncio.TimeoutError:
            raise Failed("never reached the main menu: %r" % visible(seen)[-600:])
        seen += frame if isinstance(frame, bytes) else frame.encode()
        if "Press a key" in visible(seen) and "Main " not in visible(seen):
            seen = b""
            await ws.send(" ")


async def all_nodes_busy():
    held = [await open_ws("ws://127.0.0.1:%d/ws" % HTTP) for _ in range(MAX_NODES)]
    try:
        await websockets.connect("ws://127.0.0.1:%d/ws" % HTTP, ping_interval=None)
        raise Failed("a WebSocket past the last node was taken")
    except websockets.exceptions.InvalidStatusCode as e:
        check(e.status_code == 503, "busy answer %d" % e.status_code)
    for ws in held:
        await ws.close()


async def web_terminal(url, **kw):
    ws = await open_ws(url + "/ws?cols=132&rows=50", **kw)
    check(ws.subprotocol is None, "a protocol named unasked")
    await reach_main_menu(ws)
    check(await settings_size(ws) == "132 x 50", "not 132 by 50")
    await ws.send("resize:100,40")
    check(await settings_size(ws) == "100 x 40", "resize:100,40")
    await ws.send("resize:30,45")
    check(await settings_size(ws) == "100 x 45", "resize:30,45 changed more than the rows")
    pong = await ws.ping(b"abc")
    await asyncio.wait_for(pong, 5)
    await ws.close()
    check(ws.close_code == 1005, "close code %s" % ws.close_code)


async def telnet_mode(path, protocols, named):
    ws = await open_ws("ws://127.0.0.1:%d%s" % (HTTP, path), subprotocols=protocols)
    check(ws.subprotocol == named, "%s named %r" % (path, ws.subprotocol))
    first = await asyncio.wait_for(ws.recv(), 5)
    check(isinstance(first, bytes) and first[:1] == bytes([IAC]) and first[1] in (251, 253),
          "%s began %r, not an option offer" % (path, first[:8]))
    await ws.close()


async def web_terminal_offering_binary():
    ws = await open_ws("ws://127.0.0.1:%d/ws" % HTTP, subprotocols=["binary"])
    check(ws.subprotocol == "binary", "binary not named back on /ws")
    seen = await read_until(ws, "handle", b"")
    check(bytes([IAC]) not in seen, "telnet bytes on the web terminal")
    await ws.close()


def raw_close_after_output():
    """A raw client: the board's close frame is the last thing, after its output frames."""
    s = socket.create_connection(("127.0.0.1", HTTP), 5)
    s.sendall(b"GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    data = b""
    while b"\r\n\r\n" not in data:
        data += s.recv(65536)
    # A key typed and the close frame right behind it: whatever the key brings still comes.
    s.sendall(bytes([0x81, 0x81, 1, 2, 3, 4, ord("x") ^ 1, 0x88, 0x80, 0, 0, 0, 0]))
    while True:
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            raise Failed("the board never closed after a close frame")
        if not chunk:
            break
        data += chunk
    s.close()
    frames = data[data.index(b"\r\n\r\n") + 4:]
    kinds, at = [], 0
    while at < len(frames):
        op, n = frames[at], frames[at + 1] & 0x7F
        head = 2
        if n == 126:
            n, head = int.from_bytes(frames[at + 2:at + 4], "big"), 4
        kinds.append(op)
        at += head + n
    check(at == len(frames), "frames do not add up")
    check(len(kinds) >= 2 and kinds[-1] == 0x88 and set(kinds[:-1]) == {0x82},
          "frames were %r" % kinds)
    check(frames.endswith(bytes([0x88, 0x00])), "the close frame carries a status")


async def main():
    await all_nodes_busy()
    await web_terminal("ws://127.0.0.1:%d" % HTTP)
    for path, protocols, named in (("/telnet", None, None), ("/x", ["binary"], "binary"),
                                   ("/ws", ["chat", "telnet"], "telnet")):
        await telnet_mode(path, protocols, named)
    await web_terminal_offering_binary()
    raw_close_after_output()
    tls = ssl.create_default_context(cafile=CA)
    await web_terminal("wss://127.0.0.1:%d" % HTTPS, ssl=tls)


try:
    asyncio.run(main())
except (Failed, OSError, asyncio.TimeoutError, websockets.exceptions.WebSocketException) as e:
    print("failed:", type(e).__name__, e)
    sys.exit(1)
print("ok")

#!/usr/bin/python3
"""Web-terminal floods through python3-websockets: one caller at the log-on prompt sends one
masked text frame of 1 MB of CR, then three callers do so at once. Each reads what the board
sends back for SECONDS, then hangs up.

Usage: web_flood.py HTTP_PORT SECONDS

Prints "one: ..." and "three: ..." as each stage ends, then "done", and exits 0; or the
failure, and exits 1.
"""
import asyncio
import sys

import websockets

PORT, SECONDS = int(sys.argv[1]), float(sys.argv[2])
FRAME = "\r" * 1048576


async def drain(ws, counts):
    try:
        while True:
            frame = await ws.recv()
            counts.append(len(frame))
    except (websockets.exceptions.ConnectionClosed, asyncio.CancelledError):
        pass


async def flooder():
    ws = await websockets.connect("ws://127.0.0.1:%d/ws" % PORT, max_size=None,
                                  ping_interval=None, open_timeout=15)
    seen = b""
    while b"handle" not in seen:
        frame = await asyncio.wait_for(ws.recv(), 15)
        seen += frame if isinstance(frame, bytes) else frame.encode()
    counts = []
    reader = asyncio.create_task(drain(ws, counts))
    sender = asyncio.create_task(ws.send(FRAME))
    await asyncio.sleep(SECONDS)
    sent = sender.done()
    for task in (sender, reader):
        task.cancel()
    ws.transport.abort()
    return "sent" if sent else "sending", sum(counts)


async def stage(name, callers):
    results = await asyncio.gather(*[flooder() for _ in range(callers)])
    print("%s: %s" % (name, " ".join("%s/%d" % r for r in results)), flush=True)


async def main():
    await stage("one", 1)
    await stage("three", 3)


try:
    asyncio.run(main())
except Exception as e:  # any failure of the run itself
    print("failed: %r" % e, flush=True)
    sys.exit(1)
print("done", flush=True)

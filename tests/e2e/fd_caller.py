"""What the python callers on a socket they are handed share: sending a step's keys, reading
for a while or until something has come, and the escape sequences to take out of what came."""
import os
import re
import select
import time

# An ANSI control sequence or a two-character escape.
ESCAPE_PATTERN = r"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[@-Z\\-_]"


def send_keys(fd, text, encoding):
    """Sends the text of a step, its backslash escapes ("\\r", "\\x18") turned into characters."""
    os.write(fd, text.encode("latin-1").decode("unicode_escape").encode(encoding))


def read_until(fd, seconds, poll, found, take):
    """Hands every chunk read within seconds to take, stopping early once found() is true or the
    other end has closed; polls every poll seconds at most. Returns found() at the end."""
    end = time.time() + seconds
    while time.time() < end:
        if found():
            return True
        r, _, _ = select.select([fd], [], [], max(0.0, min(poll, end - time.time())))
        if not r:
            continue
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            continue
        if not chunk:
            break
        take(chunk)
    return found()

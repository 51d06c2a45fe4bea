"""What the loopback load scripts share: a free port, the built orvik started in a folder,
waiting for a line of its log, and a percentile of a list of figures."""
import os
import socket
import subprocess
import time


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def wait_log(folder, text, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        try:
            if text in open(os.path.join(folder, "data", "orvik.log")).read():
                return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


def start(binary, folder):
    return subprocess.Popen([os.path.abspath(binary), os.path.join(folder, "orvik.ini"),
                             "-noconsole"], cwd=folder, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def pct(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(p / 100 * (len(v) - 1) + 0.5))] if v else 0

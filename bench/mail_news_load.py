"""News and mail over loopback, run by hand against a built orvik (Release):

    /usr/bin/python3 bench/mail_news_load.py build-rel/orvik

Starts the server in a temporary folder, seeds a 2 MiB mail and 5,000 articles, then prints
each figure beside its reference measured in the same run:
- RETR of the 2 MiB mail over POP3 against socat sending the same bytes over loopback;
- 50 newsreaders, logged in, reading 100 articles each at once against one reader alone
  (article p50 and p99), each reader its own process, and the server's CPU time an article
  in each case.
"""
import crypt
import multiprocessing
import os
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import warnings

from loopback_board import free_port, pct, start, wait_log

warnings.simplefilter("ignore")


def read_reply(f, multiline):
    first = f.readline()
    if not multiline or not first.startswith((b"+OK", b"2")):
        return first, 0
    n = 0
    while True:
        line = f.readline()
        if line in (b".\r\n", b""):
            return first, n
        n += len(line)


def retr_seconds(port):
    s = socket.create_connection(("127.0.0.1", port))
    f = s.makefile("rb")
    f.readline()
    for cmd in (b"USER Ann\r\n", b"PASS secret12\r\n"):
        s.sendall(cmd)
        f.readline()
    t = time.perf_counter()
    s.sendall(b"RETR 1\r\n")
    got = bytearray()
    while not got.endswith(b"\r\n.\r\n"):
        b = s.recv(65536)
        if not b:
            break
        got += b
    took = time.perf_counter() - t
    n = len(got)
    s.sendall(b"QUIT\r\n")
    s.close()
    return took, n


def socat_seconds(path):
    port = free_port()
    srv = subprocess.Popen(["socat", "-u", "OPEN:" + path, "TCP-LISTEN:%d,reuseaddr" % port])
    # socat may take a moment to listen on a loaded machine: the clock starts at the connect
    # that succeeds.
    for _ in range(100):
        time.sleep(0.1)
        t = time.perf_counter()
        try:
            c = socket.create_connection(("127.0.0.1", port))
            break
        except ConnectionRefusedError:
            continue
    n = 0
    while True:
        b = c.recv(65536)
        if not b:
            break
        n += len(b)
    took = time.perf_counter() - t
    srv.wait()
    return took, n


def cpu_ms(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def reader(port, handle, first, count, ready=None, results=None):
    """Logs in (so that each article raises the reader's own reading mark), selects the group,
    waits for the others at ready, then reads count articles from first, timing each."""
    samples = []
    s = socket.create_connection(("127.0.0.1", port))
    f = s.makefile("rb")
    f.readline()
    for cmd in (b"AUTHINFO USER %s\r\n" % handle.encode(), b"AUTHINFO PASS secret12\r\n",
                b"GROUP orvik.load\r\n"):
        s.sendall(cmd)
        f.readline()
    if ready:
        ready.wait()
    for i in range(count):
        t = time.perf_counter()
        s.sendall(b"ARTICLE %d\r\n" % (first + i))
        read_reply(f, True)
        samples.append(time.perf_counter() - t)
    s.sendall(b"QUIT\r\n")
    s.close()
    if results:
        results.put(samples)
    return samples


def readers_at_once(port, first, handles, count, server_pid):
    """A reader for each handle, each its own process so that the clients' own interpreter
    lock does not queue them, logged in and started together; their samples and the server's
    CPU time (ms) from the start."""
    n = len(handles)
    ready = multiprocessing.Barrier(n + 1)
    results = multiprocessing.Queue()
    procs = [multiprocessing.Process(
        target=reader, args=(port, handles[i], first + count * i, count, ready, results))
        for i in range(n)]
    for p in procs:
        p.start()
    ready.wait()
    cpu = cpu_ms(server_pid)
    samples = [t for _ in procs for t in results.get()]
    for p in procs:
        p.join()
    return samples, cpu_ms(server_pid) - cpu


def main():
    binary = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="mail_news_load_")
    nntp, pop3 = free_port(), free_port()
    with open(os.path.join(folder, "orvik.ini"), "w") as ini:
        ini.write("[system]\nname = Load BBS\ndata_dir = data/\npages_dir = pages/\n"
                  "[network]\nbind = 127.0.0.1\ntelnet_port = 0\nraw_port = 0\nviewdata_port = 0\n"
                  "minitel_port = 0\nhttp_port = 0\nssh_port = 0\nrlogin_port = 0\n"
                  "gopher_port = 0\nfinger_port = 0\nnntp_port = %d\npop3_port = %d\n"
                  "smtp_port = 0\nirc_port = 0\n[tls]\nkey =\ncert =\n" % (nntp, pop3))
    server = start(binary, folder)
    assert wait_log(folder, "is up:")
    server.terminate()
    server.wait()
    db = sqlite3.connect(os.path.join(folder, "data", "orvik.db"))
    pw = crypt.crypt("secret12", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1 << 10))
    db.execute("INSERT INTO users(id, handle, pass, level) VALUES(11, 'Ann', ?, 50)", (pw,))
    # The newsreaders, each with a reading mark of its own.
    db.executemany("INSERT INTO users(handle, pass, level) VALUES(?, ?, 50)",
                   [("Reader%d" % i, pw) for i in range(50)])
    body = ("x" * 998 + "\n") * 2090
    db.execute("INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) VALUES(0, 'Big', "
               "11, 'Big', ?, 0)", (body,))
    db.execute("INSERT INTO areas(id, name, sort) VALUES(900, 'Load', 900)")
    db.executemany("INSERT INTO messages(area, fromuser, fromname, subject, body, posted, replyto) "
                   "VALUES(900, 11, 'Ann', 'Load', ?, 0, 0)",
                   [("A few lines of an article.\n" * 20,)] * 5000)
    first = db.execute("SELECT MIN(id) FROM messages WHERE area = 900").fetchone()[0]
    db.commit()
    db.close()
    os.remove(os.path.join(folder, "data", "orvik.log"))
    server = start(binary, folder)
    assert wait_log(folder, "is up:")
    try:
        took, n = min(retr_seconds(pop3) for _ in range(3))
        raw = os.path.join(folder, "big.txt")
        with open(raw, "wb") as f:
            f.write(body.replace("\n", "\r\n").encode())
        ref, m = min(socat_seconds(raw) for _ in range(3))
        print("RETR of a 2 MiB mail: %.1f ms (%d bytes) | socat the same bytes: %.1f ms (%d) | %.1fx"
              % (took * 1000, n, ref * 1000, m, took / ref))
        alone, cpu = readers_at_once(nntp, first, ["Ann"], 100, server.pid)
        cpu_alone = cpu / len(alone)
        many, cpu = readers_at_once(nntp, first, ["Reader%d" % i for i in range(50)], 100,
                                    server.pid)
        cpu_many = cpu / len(many)
        print("article, 50 readers x 100: p50 %.2f ms  p99 %.2f ms (server CPU %.3f ms each) | "
              "one reader alone: p50 %.2f ms  p99 %.2f ms (%.3f ms each)"
              % (pct(many, 50) * 1000, pct(many, 99) * 1000, cpu_many, pct(alone, 50) * 1000,
                 pct(alone, 99) * 1000, cpu_alone))
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()

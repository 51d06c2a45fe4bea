"""Gopher and gemini over loopback, run by hand against a built orvik (Release):

    /usr/bin/python3 bench/small_servers_load.py build-rel/orvik [MEGABYTES]

Starts the server in a temporary folder with a file area holding a 500 MB file (or
MEGABYTES) and an area of messages, then prints each figure beside its reference measured in
the same run:
- eight gopher and eight gemini clients downloading the file at once, against socat sending
  the same file over loopback (TCP-LISTEN, and OPENSSL-LISTEN with the board's certificate for
  gemini): each client's rate, and the server's memory (VmRSS) at its peak beside its idle
  figure;
- 50 gopher clients asking for /areas, an area's menu and a message in a loop, against one
  client alone: the answer time p50 and p99, and the server's CPU a request. The askers are
  threads of bench/gopher_ask_loop (built with ORVIK_BENCH beside the orvik given), the same
  program for both figures;
- the same askers, alone and 50, against bench/gopher_min_server answering with the board's own
  bytes from memory, in one process and in eight: the figures the machine itself allows.
"""
import atexit
import os
import shutil
import socket
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import threading
import time

from loopback_board import free_port, pct, start, wait_log


def rss_kb(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def fetch(port, request, tls, sink):
    """Sends the request line, reads to the close; (bytes, seconds) into sink."""
    raw = socket.create_connection(("127.0.0.1", port), timeout=120)
    s = raw
    if tls:
        ctx = ssl.create_default_context()
        ctx.check_hostname = False
        ctx.verify_mode = ssl.CERT_NONE
        s = ctx.wrap_socket(raw, server_hostname="localhost")
    t = time.perf_counter()
    s.sendall(request)
    n = 0
    while True:
        try:
            b = s.recv(1 << 20)
        except ssl.SSLError:
            break
        if not b:
            break
        n += len(b)
    sink.append((n, time.perf_counter() - t))
    s.close()


def downloads(port, request, tls, clients=8):
    sink = []
    threads = [threading.Thread(target=fetch, args=(port, request, tls, sink))
               for _ in range(clients)]
    for t in threads:
        t.start()
    return threads, sink


def rates(sink):
    return sorted(n / s / 1e6 for n, s in sink)


def ask(binary, port, clients, seconds, selectors):
    """The answer times (ms) of CLIENTS askers in a loop for SECONDS (bench/gopher_ask_loop)."""
    asker = os.path.join(os.path.dirname(binary), "bench", "gopher_ask_loop")
    out = subprocess.run([asker, str(port), str(clients), str(seconds)] + selectors,
                         stdout=subprocess.PIPE, check=True).stdout
    return [float(line) for line in out.split()]


def yardstick(binary, folder, gopher, selectors):
    """The same askers against bench/gopher_min_server sending the board's own answers, in one
    process and in eight: what the machine allows any server, beside the board's figures."""
    args = []
    for i, selector in enumerate(selectors):
        s = socket.create_connection(("127.0.0.1", gopher), timeout=10)
        s.sendall(selector.encode() + b"\r\n")
        answer = b""
        while True:
            b = s.recv(65536)
            if not b:
                break
            answer += b
        s.close()
        path = os.path.join(folder, "answer%d" % i)
        open(path, "wb").write(answer)
        args += [selector, path]
    minimal = os.path.join(os.path.dirname(binary), "bench", "gopher_min_server")
    print("the same askers against a server that only sends those answers "
          "(bench/gopher_min_server), ms:")
    for processes in (1, 8):
        port = free_port()
        server = subprocess.Popen([minimal, str(port), str(processes)] + args,
                                  stdout=subprocess.PIPE, start_new_session=True)
        try:
            if server.stdout.readline().strip() != b"ready":
                sys.exit("gopher_min_server did not start")
            alone = ask(binary, port, 1, 10, selectors)
            many = ask(binary, port, 50, 20, selectors)
        finally:
            os.killpg(server.pid, 15)
            server.wait()
        print("  %d process%s: alone p50 %6.2f  p99 %6.2f;  50 clients p50 %6.2f  p99 %6.2f "
              "(%d; %.1fx)" % (processes, "" if processes == 1 else "es", pct(alone, 50),
                               pct(alone, 99), pct(many, 50), pct(many, 99), len(many),
                               pct(many, 99) / max(1e-9, pct(alone, 99))))


def cpu_ms(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def main():
    binary = os.path.abspath(sys.argv[1])
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    folder = tempfile.mkdtemp(prefix="orvik-small-bench-")
    atexit.register(shutil.rmtree, folder, True)
    gopher, gemini = free_port(), free_port()
    ports = {"gopher_port": gopher, "gemini_port": gemini}
    ini = "[system]\r\nname = Bench BBS\r\ndata_dir = data/\r\npages_dir = pages/\r\n\r\n"
    ini += "[network]\r\nbind = 127.0.0.1\r\n"
    for key in ("telnet_port", "raw_port", "viewdata_port", "minitel_port", "http_port",
                "ssh_port", "rlogin_port", "gopher_port", "finger_port", "nntp_port",
                "pop3_port", "smtp_port", "irc_port"):
        ini += "%s = %d\r\n" % (key, ports.get(key, 0))
    ini += "\r\n[tls]\r\nkey = auto\r\ncert = auto\r\n"
    for key in ("nntps_port", "pop3s_port", "smtps_port", "ircs_port", "gemini_port",
                "telnets_port", "https_port"):
        ini += "%s = %d\r\n" % (key, ports.get(key, 0))
    open(os.path.join(folder, "orvik.ini"), "w").write(ini)
    area = os.path.join(folder, "files", "Big")
    os.makedirs(area)
    with open(os.path.join(area, "big.bin"), "wb") as f:
        chunk = os.urandom(1 << 20)
        for _ in range(megabytes):
            f.write(chunk)
    size = megabytes << 20

    server = start(binary, folder)
    if not wait_log(folder, "is up:"):
        sys.exit("the board did not start")
    server.terminate()
    server.wait()
    db = sqlite3.connect(os.path.join(folder, "data", "orvik.db"))
    db.execute("INSERT INTO areas(id, name, description, sort) VALUES(900, 'Bench', 'Talk', 1)")
    for i in range(1, 301):
        db.execute("INSERT INTO messages(id, area, fromuser, fromname, subject, body, posted) "
                   "VALUES(?, 900, 0, 'Bench', ?, ?, 1767225600)",
                   (10000 + i, "Message %d" % i, "A line of text.\n" * 40))
    db.commit()
    db.close()
    os.remove(os.path.join(folder, "data", "orvik.log"))
    server = start(binary, folder)
    try:
        if not wait_log(folder, "listening: Gemini") or not wait_log(folder, "is up:"):
            sys.exit("the board did not start with gemini")
        time.sleep(1)
        idle = rss_kb(server.pid)
        peak = [idle]
        stop = [False]

        def watch():
            while not stop[0]:
                peak[0] = max(peak[0], rss_kb(server.pid))
                time.sleep(0.05)

        watcher = threading.Thread(target=watch)
        watcher.start()
        t1, s1 = downloads(gopher, b"/file/Big/big.bin\r\n", False)
        t2, s2 = downloads(gemini, b"gemini://localhost/file/Big/big.bin\r\n", True)
        for t in t1 + t2:
            t.join()
        stop[0] = True
        watcher.join()
        for n, _ in s1:
            if n != size:
                print("a gopher download got %d of %d bytes" % (n, size))
        for n, _ in s2:
            if n < size:
                print("a gemini download got %d of %d bytes" % (n, size))

        # socat sending the same file, plain and with the board's certificate.
        plain, secure = free_port(), free_port()
        key = os.path.join(folder, "data", "tls-key.pem")
        cert = os.path.join(folder, "data", "tls-cert.pem")
        path = os.path.join(area, "big.bin")
        refs = [subprocess.Popen(["socat", "-U", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr,fork" % plain,
                                  "OPEN:%s,rdonly" % path], stderr=subprocess.DEVNULL),
                subprocess.Popen(["socat", "-U", "OPENSSL-LISTEN:%d,bind=127.0.0.1,reuseaddr,fork,"
                                  "cert=%s,key=%s,verify=0" % (secure, cert, key),
                                  "OPEN:%s,rdonly" % path], stderr=subprocess.DEVNULL)]
        for port in (plain, secure):
            for _ in range(100):
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    time.sleep(0.05)
        time.sleep(0.2)
        t3, s3 = downloads(plain, b"", False)
        t4, s4 = downloads(secure, b"", True)
        for t in t3 + t4:
            t.join()
        for r in refs:
            r.terminate()
            r.wait()
        print("%d MB to 8 gopher and 8 gemini clients at once (MB/s per client, slowest "
              "and fastest):" % megabytes)
        print("  orvik gopher  %7.1f .. %7.1f    socat TCP       %7.1f .. %7.1f" %
              (rates(s1)[0], rates(s1)[-1], rates(s3)[0], rates(s3)[-1]))
        print("  orvik gemini  %7.1f .. %7.1f    socat OPENSSL   %7.1f .. %7.1f" %
              (rates(s2)[0], rates(s2)[-1], rates(s4)[0], rates(s4)[-1]))
        print("  slowest / socat's slowest: gopher %.2f, gemini %.2f" %
              (rates(s1)[0] / rates(s3)[0], rates(s2)[0] / rates(s4)[0]))
        print("  server memory: idle %.1f MB, peak %.1f MB (grew %.1f MB)" %
              (idle / 1024, peak[0] / 1024, (peak[0] - idle) / 1024))

        selectors = ["/areas", "/area/900", "/msg/10150"]
        cpu = cpu_ms(server.pid)
        alone = ask(binary, gopher, 1, 10, selectors)
        cpu_alone = (cpu_ms(server.pid) - cpu) / max(1, len(alone))
        cpu = cpu_ms(server.pid)
        many = ask(binary, gopher, 50, 20, selectors)
        cpu_many = (cpu_ms(server.pid) - cpu) / max(1, len(many))
        print("gopher answers (/areas, an area's menu, a message), ms:")
        print("  one client alone  p50 %6.2f  p99 %6.2f  (%d; server CPU %.3f ms each)" %
              (pct(alone, 50), pct(alone, 99), len(alone), cpu_alone))
        print("  50 clients        p50 %6.2f  p99 %6.2f  (%d; server CPU %.3f ms each)" %
              (pct(many, 50), pct(many, 99), len(many), cpu_many))
        print("  50 p99 / alone p99: %.1fx" % (pct(many, 99) / max(1e-9, pct(alone, 99))))
        yardstick(binary, folder, gopher, selectors)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()

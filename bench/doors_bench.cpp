// Relays under load, run by hand: 10 MB poured through a stdio door and through the gateway
// (from a python3 board on loopback) to a reading caller while a second caller types at the
// log-on prompt, each against the same 10 MB read straight from its source in the same run;
// and the server's memory while a caller stops reading for 30 s in the middle of a gateway
// call whose board keeps sending.
//
//   doors_bench [--mb N]
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "platform/process.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"
#include "support/floods.h"

namespace {
using Clock = std::chrono::steady_clock;
const char* const kMark = "END-OF-POUR";

// Reads fd until the end mark; the bytes read, or -1 after 120 s.
long ReadToMark(int fd) {
    long total = 0;
    std::string tail;
    char buf[65536];
    const Clock::time_point start = Clock::now();
    while (MsSince(start) < 120000) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            return -1;
        }
        total += n;
        tail = (tail + std::string(buf, static_cast<size_t>(n)));
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
        if (tail.find(kMark) != std::string::npos) return total;
    }
    return -1;
}

const char* const kBoard = R"PY(
import socket, sys, time
port, size, mode = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
line = b"The quick brown fox jumps over the lazy dog 0123456789\r\n"
block = line * (65536 // len(line))
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", port))
srv.listen(4)
while True:
    c, _ = srv.accept()
    try:
        if mode == "flood":
            end = time.time() + 30
            c.setblocking(False)
            while time.time() < end:
                try: c.send(block)
                except BlockingIOError: time.sleep(0.01)
        else:
            left = size
            while left > 0:
                n = min(left, len(block)); c.sendall(block[:n]); left -= n
            c.sendall(b"END-OF-POUR\r\n")
            time.sleep(30)
    except Exception:
        pass
    c.close()
)PY";

// The typist: a letter and a backspace at the log-on prompt, each timed to its echo, until
// stop is set.
void Type(Caller& typist, std::atomic<bool>& stop, std::vector<double>& ms) {
    while (!stop) {
        for (const auto& [key, echo] :
             {std::pair<std::string, std::string>{"x", "x"}, {"\b", "\b \b"}}) {
            typist.Drop();
            const Clock::time_point t = Clock::now();
            if (!typist.client.Send(key) || !typist.client.ReadUntil(echo, 5000)) return;
            ms.push_back(MsSince(t));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Report(const char* what, const std::vector<double>& ms) {
    std::printf("  typist %-28s p50 %.2f ms  p99 %.2f ms  (%zu keys)\n", what, Percentile(ms, 50),
                Percentile(ms, 99), ms.size());
}
}  // namespace

int main(int argc, char** argv) {
    long mb = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--mb") mb = std::max(1L, std::atol(argv[++i]));
    const long bytes = mb * 1024 * 1024;
    TempFolder scratch;
    const int boardPort = FreeTcpPort(), floodPort = FreeTcpPort();
    const std::string script = scratch.path + "/board.py";
    std::ofstream(script) << kBoard;
    const int pourPid = StartProcess(
        {"/usr/bin/python3", script, std::to_string(boardPort), std::to_string(bytes), "pour"});
    const int floodPid =
        StartProcess({"/usr/bin/python3", script, std::to_string(floodPort), "0", "flood"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // References: the same bytes read straight from each source.
    TcpClient direct;
    Clock::time_point t = Clock::now();
    double boardRefMs = -1;
    if (direct.Connect(boardPort, 2000) && ReadToMark(direct.fd) > 0) boardRefMs = MsSince(t);
    direct.Close();
    std::string cmd = std::string(ORVIK_DOOR_PROBE) + " pour " + std::to_string(bytes);
    t = Clock::now();
    double doorRefMs = -1;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        std::string tail;
        // read, not fread: fread would wait to fill its buffer past the end mark.
        for (ssize_t n; (n = read(fileno(p), buf, sizeof buf)) > 0;) {
            tail += std::string(buf, static_cast<size_t>(n));
            if (tail.size() > 64) tail.erase(0, tail.size() - 64);
            if (tail.find(kMark) != std::string::npos) break;
        }
        doorRefMs = MsSince(t);
        pclose(p);  // waits out the probe's sleep; not timed
    }

    Board board;
    const std::string extra = "[gateway]\r\nbbs1 = Pour, 127.0.0.1, " + std::to_string(boardPort) +
                              "\r\nbbs2 = Flood, 127.0.0.1, " + std::to_string(floodPort) +
                              "\r\n[door.pour]\r\ncommand = " + ORVIK_DOOR_PROBE +
                              "\r\nargs = pour " + std::to_string(bytes) +
                              "\r\nlevel = 10\r\n[time]\r\n0 = 0\r\n";
    if (!board.StartSeeded([](BoardDb& db) { db.User(11, "Reader", 50); }, extra)) return 1;
    Caller typist;
    typist.name = "typist";
    if (!typist.Connect(board.port, Probes::kXterm)) return 1;

    std::vector<double> idleMs;
    {
        std::atomic<bool> stop{false};
        std::thread th([&] { Type(typist, stop, idleMs); });
        std::this_thread::sleep_for(std::chrono::seconds(3));
        stop = true;
        th.join();
    }
    std::printf("%ld MB relayed to a reading caller while another types at the log-on prompt\n",
                mb);
    Report("with no relay (reference)", idleMs);

    auto relay = [&](const char* what, const std::string& menuKey, const std::string& prompt,
                     const std::string& choice, double refMs) {
        Caller reader;
        reader.name = "Reader";
        if (!reader.Connect(board.port, Probes::kXterm) || !reader.LogOn("Reader") ||
            !reader.Answer(menuKey, prompt))
            return;
        std::vector<double> ms;
        std::atomic<bool> stop{false};
        std::thread th([&] { Type(typist, stop, ms); });
        const Clock::time_point start = Clock::now();
        reader.client.Send(choice);
        const long got = ReadToMark(reader.client.fd);
        const double took = MsSince(start);
        stop = true;
        th.join();
        std::printf("%s: %.1f MB/s (%ld bytes in %.0f ms); straight from the source %.1f MB/s\n",
                    what, static_cast<double>(got) / 1048576.0 / (took / 1000.0), got, took,
                    static_cast<double>(bytes) / 1048576.0 / (refMs / 1000.0));
        Report("during the relay", ms);
        reader.client.Close();
    };
    relay("stdio door", "D", "Which one? Enter to go back: ", "1\r", doorRefMs);
    relay("gateway", "J", "Which one? ", "1\r", boardRefMs);

    // The stalled reader: a gateway call to a board that sends for 30 s, nothing read.
    {
        Caller reader;
        reader.name = "Reader";
        if (reader.Connect(board.port, Probes::kXterm) && reader.LogOn("Reader") &&
            reader.Answer("J", "Which one? ")) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ResetPeakMemory(board.server.pid);
            const long before = PeakMemoryKb(board.server.pid);
            reader.client.Send("2\r");
            std::this_thread::sleep_for(std::chrono::seconds(31));
            const long peak = PeakMemoryKb(board.server.pid);
            std::printf(
                "stalled reader, board sending 30 s: server memory %ld kB before, %ld kB "
                "at most (growth %ld kB)\n",
                before, peak, peak - before);
        }
    }
    board.Stop();
    kill(pourPid, SIGTERM);
    kill(floodPid, SIGTERM);
    return 0;
}

// Output benchmark, run by hand: a large welcome screen (screens/welcome.ans between two
// markers, 3 MB by default: output_bench MEGABYTES [--cp437] [--rounds N]) goes to a raw TCP
// caller and to a telnet caller of the built orvik, and the same bytes go from socat to a caller
// over loopback (the reference), in turns for N rounds (5). With --cp437 the lines carry CP437
// box and block characters, so the callers (UTF-8 terminals) get the screen as UTF-8 and socat
// sends that UTF-8. Prints min / median / max of each rate from the first marker to the last,
// and whether every byte arrived as sent.
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "core/utf8.h"
#include "support/e2e.h"
#include "terminal/charset.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kStart = "<<first line>>";
const std::string kEnd = "<<last line>>";

std::string MakeScreen(size_t bytes, bool cp437) {
    std::string s = kStart + "\r\n";
    for (size_t line = 0; s.size() < bytes; ++line) {
        std::string text(78, ' ');
        for (size_t i = 0; i < text.size(); ++i) {
            const size_t k = line * 7 + i;
            // Every third character a box or block one (0xB0 to 0xDF) on a CP437 screen.
            text[i] = cp437 && k % 3 == 0 ? static_cast<char>(0xB0 + k % 48)
                                          : static_cast<char>('!' + k % 90);
        }
        s += text + "\r\n";
    }
    return s + kEnd + "\r\n";
}

// The screen as a UTF-8 terminal receives it.
std::string AsUtf8(const std::string& cp437) {
    std::string out;
    for (unsigned char c : cp437) {
        if (c < 128)
            out += static_cast<char>(c);
        else
            AppendUtf8(out, Cp437ToUnicode(c));
    }
    return out;
}

struct Figures {
    bool whole = false;
    double mbPerSecond = 0;
    std::string note;
};

// Reads from the socket, answering the terminal probes like an xterm once, until the last
// marker (or the time-out, or the peer closing); times the first marker to the last.
Figures Receive(int port, const std::string& screen, bool answerProbes) {
    Figures f;
    TcpClient c;
    if (!c.Connect(port, 3000)) {
        f.note = "no connection";
        return f;
    }
    if (answerProbes)
        c.Send(std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9) + "\x1b[24;80R");
    Clock::time_point first{};
    bool seenFirst = false;
    size_t scanned = 0;  // markers are looked for only in what is new, plus an overlap
    std::vector<char> buf(1 << 20);
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        pollfd p{c.fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        ssize_t n = recv(c.fd, buf.data(), buf.size(), 0);
        if (n <= 0) {
            c.peerClosed = true;
            break;
        }
        c.received.append(buf.data(), static_cast<size_t>(n));
        const size_t from = scanned > 16 ? scanned - 16 : 0;
        scanned = c.received.size();
        if (!seenFirst && c.received.find(kStart, from) != std::string::npos) {
            first = Clock::now();
            seenFirst = true;
        }
        if (seenFirst && c.received.find(kEnd, from) != std::string::npos) break;
    }
    const size_t a = c.received.find(kStart), b = c.received.find(kEnd);
    if (a == std::string::npos || b == std::string::npos) {
        f.note = c.peerClosed ? "hung up before the screen was through" : "screen incomplete";
        return f;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
    f.whole = c.received.compare(a, b + kEnd.size() + 2 - a, screen) == 0;
    f.mbPerSecond = static_cast<double>(screen.size()) / 1e6 / seconds;
    return f;
}

struct Series {
    std::vector<double> rates;
    bool whole = true;
    std::string note;
    void Add(const Figures& f) {
        if (!f.note.empty()) note = f.note;
        whole = whole && f.whole;
        rates.push_back(f.mbPerSecond);
    }
};

void Print(const char* who, const Series& s, double reference) {
    if (!s.note.empty()) std::printf("%-28s (one round: %s)\n", who, s.note.c_str());
    const double median = Percentile(s.rates, 50);
    std::printf("%-28s %8.1f / %8.1f / %8.1f MB/s  %s", who, Percentile(s.rates, 0), median,
                Percentile(s.rates, 100), s.whole ? "every byte as sent" : "BYTES DIFFER");
    if (reference > 0) std::printf("  %.2f of socat", median / reference);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = 3;
    int rounds = 5;
    bool cp437 = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cp437")
            cp437 = true;
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            megabytes = static_cast<size_t>(std::atoi(argv[i]));
    }
    TempFolder dir;
    const std::string fileBytes = MakeScreen(megabytes * 1000 * 1000, cp437);
    const std::string screen = cp437 ? AsUtf8(fileBytes) : fileBytes;
    std::filesystem::create_directories(dir.path + "/screens");
    const std::string file = dir.path + "/screens/welcome.ans";
    std::ofstream(file, std::ios::binary) << fileBytes;
    // socat sends what the callers receive.
    const std::string wire = dir.path + "/wire.bin";
    std::ofstream(wire, std::ios::binary) << screen;
    const int telnet = FreeTcpPort(), raw = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"telnet_port", telnet}, {"raw_port", raw}});
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, "is up:", 15000)) {
        std::fprintf(stderr, "output_bench: the server did not come up\n");
        return 1;
    }
    double load[3] = {};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = 0;
        std::fclose(f);
    }
    std::printf(
        "welcome screen of %.2f MB (%s), %.2f MB on the wire; %d rounds; load %.1f %.1f %.1f\n",
        static_cast<double>(fileBytes.size()) / 1e6, cp437 ? "CP437" : "ASCII",
        static_cast<double>(screen.size()) / 1e6, rounds, load[0], load[1], load[2]);

    Series socatRates, rawRates, telnetRates;
    for (int round = 0; round < rounds; ++round) {
        // The reference: socat sending the same bytes to whoever connects.
        const int socatPort = FreeTcpPort();
        pid_t socat = fork();
        if (socat == 0) {
            const std::string listen = "TCP-LISTEN:" + std::to_string(socatPort) + ",reuseaddr";
            const std::string open = "OPEN:" + wire + ",rdonly";
            execlp("socat", "socat", "-u", "-b", "262144", open.c_str(), listen.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        usleep(300 * 1000);
        socatRates.Add(Receive(socatPort, screen, false));
        waitpid(socat, nullptr, 0);
        rawRates.Add(Receive(raw, screen, true));
        telnetRates.Add(Receive(telnet, screen, true));
    }
    const double reference = Percentile(socatRates.rates, 50);
    std::printf("%-28s %8s / %8s / %8s\n", "", "min", "median", "max");
    Print("socat (reference)", socatRates, 0);
    Print("orvik, raw TCP caller", rawRates, reference);
    Print("orvik, telnet caller", telnetRates, reference);
    std::printf("server exit code after SIGTERM: %d\n", StopServer(server));
    return 0;
}

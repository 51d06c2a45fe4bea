// Output benchmark, run by hand: a large welcome screen (screens/welcome.ans, printable ASCII
// lines between two markers, 3 MB by default: output_bench MEGABYTES) goes to a raw TCP caller
// and to a telnet caller of the built orvik, and the same bytes go from socat to a caller over
// loopback (the reference). Prints each rate from the first marker to the last, and whether
// every byte arrived as sent.
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kStart = "<<first line>>";
const std::string kEnd = "<<last line>>";

std::string MakeScreen(size_t bytes) {
    std::string s = kStart + "\r\n";
    for (size_t line = 0; s.size() < bytes; ++line) {
        std::string text(78, ' ');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('!' + (line * 7 + i) % 90);
        s += text + "\r\n";
    }
    return s + kEnd + "\r\n";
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

void Print(const char* who, const Figures& f) {
    if (!f.note.empty())
        std::printf("%-28s %s\n", who, f.note.c_str());
    else
        std::printf("%-28s %8.1f MB/s  %s\n", who, f.mbPerSecond,
                    f.whole ? "every byte as sent" : "BYTES DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 3;
    TempFolder dir;
    const std::string screen = MakeScreen(megabytes * 1000 * 1000);
    std::filesystem::create_directories(dir.path + "/screens");
    const std::string file = dir.path + "/screens/welcome.ans";
    std::ofstream(file, std::ios::binary) << screen;
    const int telnet = FreeTcpPort(), raw = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"telnet_port", telnet}, {"raw_port", raw}});
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, "is up:", 15000)) {
        std::fprintf(stderr, "output_bench: the server did not come up\n");
        return 1;
    }
    std::printf("welcome screen of %.1f MB\n", static_cast<double>(screen.size()) / 1e6);

    // The reference: socat sending the same file to whoever connects.
    const int socatPort = FreeTcpPort();
    pid_t socat = fork();
    if (socat == 0) {
        const std::string listen = "TCP-LISTEN:" + std::to_string(socatPort) + ",reuseaddr";
        const std::string open = "OPEN:" + file + ",rdonly";
        execlp("socat", "socat", "-u", "-b", "262144", open.c_str(), listen.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(300 * 1000);
    Print("socat (reference)", Receive(socatPort, screen, false));
    waitpid(socat, nullptr, 0);

    Print("orvik, raw TCP caller", Receive(raw, screen, true));
    Print("orvik, telnet caller", Receive(telnet, screen, true));
    std::printf("server exit code after SIGTERM: %d\n", StopServer(server));
    return 0;
}

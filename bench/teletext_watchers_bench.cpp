// Viewer-load benchmark, run by hand: starts the built orvik on a free port with a
// three-subpage carousel turning every second, lets a typist at the main menu send 100
// keystrokes alone, then again while 63 guests watch the carousel or the clock page (with
// --sixel: 32 guests whose terminals answer as sixel terminals, so every turn is a picture);
// prints the keystroke-to-answer latency (p50, p99, max) of both runs. A keystroke is a telnet
// option request (IAC DO n) answered by the server's refusal (IAC WONT n): the trip through the
// socket layer, the telnet parser, the node's output and the main loop the carousels share.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "support/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWatchers = 63;
constexpr int kSixelWatchers = 32;
bool sixelWatchers = false;
// Each option is refused once per connection, so each run has its own typist at the menu.
constexpr int kKeys = 100;

struct Line {
    int fd = -1;
    std::string in;
};

bool Open(Line& l, int port) {
    l.fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(l.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return connect(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

void Send(Line& l, const std::string& bytes) {
    if (send(l.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) std::perror("send");
}

// Reads what is waiting on every line, waiting up to ms for the first byte.
void Pump(std::vector<Line>& lines, int ms) {
    std::vector<pollfd> fds;
    for (Line& l : lines) fds.push_back({l.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), ms) <= 0) return;
    char buf[65536];
    for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        ssize_t n = recv(lines[i].fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) lines[i].in.append(buf, static_cast<size_t>(n));
    }
}

bool WaitFor(std::vector<Line>& lines, size_t i, const std::string& text, int ms) {
    auto start = Clock::now();
    while (lines[i].in.find(text) == std::string::npos) {
        if (MsSince(start) > ms) return false;
        Pump(lines, 20);
    }
    return true;
}

// From connect to the main menu as a guest, answering the probes like an xterm.
bool ReachMainMenu(std::vector<Line>& lines, size_t i) {
    std::string naws("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9);
    // A sixel terminal: device attributes with 4 and 8 x 16 pixel character cells.
    Send(lines[i], naws + "\x1b[24;80R" + (sixelWatchers ? "\x1b[?62;4;22c\x1b[6;16;8t" : ""));
    if (!WaitFor(lines, i, "handle: ", 10000)) return false;
    Send(lines[i], "GUEST\r");
    for (int tries = 0; tries < 20; ++tries) {
        if (WaitFor(lines, i, "Main ", 500)) return true;
        if (lines[i].in.find("ress a key") != std::string::npos) {
            lines[i].in.clear();
            Send(lines[i], " ");
        }
    }
    return false;
}

// What the watchers received while the typist typed.
size_t watcherBytes = 0, watcherPictures = 0;

std::vector<double> Type(std::vector<Line>& lines, size_t typist) {
    std::vector<double> ms;
    for (int k = 0; k < kKeys; ++k) {
        int option = 100 + k;
        std::string want = {'\xff', '\xfc', static_cast<char>(option)};
        lines[typist].in.clear();
        auto t = Clock::now();
        Send(lines[typist], std::string{'\xff', '\xfd', static_cast<char>(option)});
        if (!WaitFor(lines, typist, want, 5000)) {
            std::fprintf(stderr, "no answer to keystroke %d\n", k);
            break;
        }
        ms.push_back(MsSince(t));
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i != typist) {
                watcherBytes += lines[i].in.size();
                for (size_t at = lines[i].in.find("\x1bP0;1;0q"); at != std::string::npos;
                     at = lines[i].in.find("\x1bP0;1;0q", at + 1))
                    ++watcherPictures;
            }
            lines[i].in.clear();  // the watchers' pages are not kept
        }
        Pump(lines, 10 + k % 20);
    }
    return ms;
}

void Report(const char* what, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double p) { return ms[static_cast<size_t>(p * (ms.size() - 1))]; };
    std::printf("%-28s p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%zu keys)\n", what, at(0.5),
                at(0.99), ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    sixelWatchers = argc > 1 && std::string(argv[1]) == "--sixel";
    const int watchers = sixelWatchers ? kSixelWatchers : kWatchers;
    TempFolder dir;
    int port = FreeTcpPort();
    std::string ini = WriteMinimalIni(dir.path, {{"telnet_port", port}});
    std::string text = ReadTextFile(ini);
    text.insert(text.find("[system]\r\n") + 10, "max_nodes = 64\r\n");
    std::ofstream(ini, std::ios::binary) << text;
    std::filesystem::create_directories(dir.path + "/pages");
    std::ofstream carousel(dir.path + "/pages/carousel.tti");
    carousel << "DE,Carousel\r\nCT,1,T\r\n";
    for (int i = 1; i <= 3; ++i)
        carousel << "PN,1230" << i
                 << "\r\nOL,4,\x1b"
                    "ASUBPAGE "
                 << i << "\r\nOL,6,\x1bW\x7f\x7f\x7f\r\n";
    carousel.close();
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, "is up:", 10000)) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    std::vector<Line> lines(2);
    for (size_t i = 0; i < 2; ++i)
        if (!Open(lines[i], port) || !ReachMainMenu(lines, i)) {
            std::fprintf(stderr, "typist did not reach the main menu\n");
            return 1;
        }
    Report("typist alone:", Type(lines, 0));
    // The first typist leaves, so that 63 watchers and the second fit in 64 nodes.
    close(lines[0].fd);
    lines.erase(lines.begin());
    Pump(lines, 1000);
    for (int w = 0; w < watchers; ++w) {
        lines.emplace_back();
        size_t i = lines.size() - 1;
        if (!Open(lines[i], port) || !ReachMainMenu(lines, i)) {
            std::fprintf(stderr, "watcher %d did not reach the main menu\n", w);
            return 1;
        }
        Send(lines[i], w % 4 == 3 ? "T199" : "T123");
    }
    Pump(lines, 2000);
    const std::string what = "typist with " + std::to_string(watchers) +
                             (sixelWatchers ? " sixel watchers:" : " watchers:");
    Report(what.c_str(), Type(lines, 0));
    std::printf("(the watchers received %zu kB, %zu sixel pictures)\n", watcherBytes / 1024,
                watcherPictures);
    for (Line& l : lines) close(l.fd);
    StopServer(server);
    return 0;
}

// Board-link benchmark, run by hand: three boards in a line (Alpha - Beta - Gamma, each link
// called by the later board). A caller on Alpha says 1,000 numbered lines in the lobby and a
// caller on Gamma times each to its arrival, two hops away; then a second caller on Gamma says
// the same lines, timed to the same listener, as the reference of a line said on the board
// itself. Then a visit: Gamma's caller plays Guess the Number on Beta, and each key's round trip
// to its echo is timed against a caller playing it on Beta directly. Last, a 2 MiB shared file
// asked of Alpha by Beta's caller, timed from the ask to the word that it came, against curl
// fetching it from Alpha's /file/ route.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 1000;
constexpr int kKeys = 300;
const std::string kSecret = "bench-network-secret";

std::string LinkIni(const std::string& name, int listen, int call) {
    std::string ini = "[orvlink]\r\nsecret = " + kSecret + "\r\nname = " + name + "\r\n";
    if (listen) ini += "port = " + std::to_string(listen) + "\r\n";
    if (call)
        ini +=
            "\r\n[orvlink.link.1]\r\nhost = 127.0.0.1\r\nport = " + std::to_string(call) + "\r\n";
    return ini;
}

void NoDelay(Caller& c) {
    int one = 1;
    setsockopt(c.client.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Each numbered line said by the talker, timed until the listener has it.
bool TimeLines(Caller& talker, Caller& listener, const std::string& tag, std::vector<double>& ms) {
    for (int i = 0; i < kLines; ++i) {
        const std::string marker = tag + std::to_string(100000 + i);
        listener.client.received.clear();
        const auto at = Clock::now();
        if (!talker.client.Send(marker + "\r")) return false;
        while (listener.client.received.find(marker) == std::string::npos) {
            if (MsSince(at) > 5000 || !listener.client.ReadSome(5000)) {
                std::fprintf(stderr, "line %d never came\n", i);
                return false;
            }
        }
        ms.push_back(MsSince(at));
        talker.client.received.clear();
    }
    return true;
}

// A key typed at the guess prompt, timed to its echo; then erased.
bool TimeKeys(Caller& player, std::vector<double>& ms) {
    for (int i = 0; i < kKeys; ++i) {
        player.client.received.clear();
        const auto at = Clock::now();
        if (!player.client.Send("7")) return false;
        while (player.client.received.find('7') == std::string::npos)
            if (MsSince(at) > 5000 || !player.client.ReadSome(5000)) return false;
        ms.push_back(MsSince(at));
        player.client.received.clear();
        if (!player.client.Send("\b")) return false;
        while (player.client.received.find("\b \b") == std::string::npos)
            if (!player.client.ReadSome(5000)) return false;
    }
    return true;
}

void Report(const char* label, const std::vector<double>& v) {
    std::printf("  %-44s p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", label, Percentile(v, 50),
                Percentile(v, 99), Percentile(v, 100));
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int pa = FreeTcpPort(), pb = FreeTcpPort(), http = FreeTcpPort();
    Board alpha, beta, gamma;
    std::filesystem::create_directories(alpha.dir.path + "/files/orvlink");
    {
        std::string data(2097152, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) % 251);
        std::ofstream(alpha.dir.path + "/files/orvlink/big.bin", std::ios::binary) << data;
    }
    alpha.port = FreeTcpPort();
    WriteMinimalIni(alpha.dir.path, {{"telnet_port", alpha.port}, {"http_port", http}},
                    LinkIni("Alpha", pa, 0));
    alpha.server = StartServer(alpha.dir.path);
    if (!WaitForLogLine(alpha.dir.path, "is up:", 10000) || !beta.Start(LinkIni("Beta", pb, pa)) ||
        !gamma.Start(LinkIni("Gamma", 0, pb)))
        return 1;
    if (!WaitForLogLine(beta.dir.path, "linked to Alpha", 20000) ||
        !WaitForLogLine(gamma.dir.path, "linked to Beta", 20000))
        return 1;
    Caller a, g1, g2, b;
    if (!a.Connect(alpha.port, Probes::kXterm) || !a.Join("Ann") ||
        !g1.Connect(gamma.port, Probes::kXterm) || !g1.Join("Gus") ||
        !g2.Connect(gamma.port, Probes::kXterm) || !g2.Join("Gil") ||
        !b.Connect(beta.port, Probes::kXterm) || !b.Join("Bea"))
        return 1;
    for (Caller* c : {&a, &g1, &g2, &b}) NoDelay(*c);
    if (!a.Answer("C", "[#lobby]") || !g1.Answer("C", "[#lobby]") || !g2.Answer("C", "[#lobby]"))
        return 1;
    std::vector<double> twoHops, local;
    if (!TimeLines(a, g1, "9", twoHops) || !TimeLines(g2, g1, "8", local)) return 1;
    std::printf("%d lobby lines to a caller on Gamma:\n", kLines);
    Report("said on Alpha, two links away", twoHops);
    Report("said on Gamma itself (reference)", local);

    // The visit: Gus leaves the lobby for Beta's game; Bea plays it on Beta directly.
    if (!g1.Answer("/q\r", "") || !g1.Answer("@", "BBSes linked live", 60000)) return 1;
    for (int i = 0; i < 60 && g1.Screen().find("Beta") == std::string::npos; ++i)
        g1.Answer(" ", "BBSes linked live");
    // Beta's number in Gamma's list: Alpha is listed too once its info has come this far.
    const std::string betaNumber = g1.Screen().find(" 1  Beta") != std::string::npos ? "1" : "2";
    if (!g1.Answer("V", "Visit which") || !g1.Answer(betaNumber + "\r", "Play which?") ||
        !g1.Answer("G\r", "Your guess:") || !b.Answer("D", "Doors & games") ||
        !b.Answer("G\r", "Your guess:"))
        return 1;
    std::vector<double> visit, direct;
    if (!TimeKeys(g1, visit) || !TimeKeys(b, direct)) return 1;
    std::printf("%d keys at Guess the Number on Beta, key to echo:\n", kKeys);
    Report("visiting from Gamma", visit);
    Report("calling Beta directly (reference)", direct);

    // The file: Bea goes from the game to the network screen and asks Alpha for it.
    if (!b.Answer("Q\r", "Doors & games") || !b.Answer("\r", "Main »") ||
        !b.Answer("@", "BBSes linked"))
        return 1;
    if (!b.Answer("F", "Whose files") || !b.Answer("1\r", "Ask for which")) return 1;
    const auto askedAt = Clock::now();
    if (!b.Answer("1\r", "has come from Alpha", 60000)) return 1;
    const double viaLink = MsSince(askedAt);
    const auto curlAt = Clock::now();
    const std::string curl = ShellOutput(
        "curl -s -o /dev/null -w '%{size_download}' http://127.0.0.1:" + std::to_string(http) +
        "/file/orvlink/big.bin");
    const double viaCurl = MsSince(curlAt);
    std::printf(
        "a 2 MiB shared file:\n  asked of Alpha from Beta %10.1f ms\n"
        "  curl from Alpha's /file/ (reference) %10.1f ms (%s bytes)\n",
        viaLink, viaCurl, curl.c_str());
    return 0;
}

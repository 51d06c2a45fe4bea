// IRC benchmark, run by hand: 100 IRC clients and 20 telnet callers in #lobby while 10 of the
// IRC clients each say a line a second (staggered by 100 ms), for 60 s or SECONDS; then the
// same 100 IRC clients and speakers on Debian's ngircd on another loopback port (its command
// penalties off, MaxPenaltyTime = 0, so it does not hold back the speakers). Each line
// carries its send time; every member counts each line it gets (each must come exactly once)
// and its delivery time, whose p50, p99 and max are printed for both servers.
//
//   irc_bench [SECONDS]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_ini.h"
#include "bench_spawn.h"
#include "bench_stats.h"
#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

// With these counts and 60 s, Talk expects 120 members x 10 speakers x 60 lines, less the 600
// lines speakers do not hear from themselves: 71,400 deliveries. The ngircd run has no telnet
// callers, so it expects 59,400.
constexpr int kIrcClients = 100;
constexpr int kTelnetCallers = 20;
// At most kIrcClients, since Talk sends on the first kSpeakers members; at 100 ms apart, ten
// speakers just fill one second.
constexpr int kSpeakers = 10;
using Clock = std::chrono::steady_clock;

// Sender and receivers share this process, so two readings of the steady clock can be subtracted,
// and a change of the wall clock cannot bend a delay.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The receiving side of one connection. The fd is borrowed from a TcpClient or Caller, which must
// stay open until Talk returns; pending holds bytes that Scan has not finished with.
struct Member {
    int fd = -1;
    std::string pending;
    std::map<std::pair<int, int>, int> seen;  // (speaker, line) -> copies
};

// ms has one entry for every copy that arrived, second copies included. missing and doubled count
// lines per member instead: a line that came three times to one member adds two extra entries to
// ms but only one to doubled.
struct Result {
    std::vector<double> ms;
    int64_t missing = 0, doubled = 0, expected = 0;
};

// Logs on and joins, stopping at the first step that fails. JOIN waits for numeric 376, the end of
// the message of the day, and 366 ends the channel's list of names, so true means the client is in
// #lobby.
bool IrcClient(int port, const std::string& nick, std::unique_ptr<TcpClient>& out) {
    out = std::make_unique<TcpClient>();
    if (!out->Connect(port, 5000)) return false;
    int one = 1;
    // Without this, Nagle's algorithm could hold a short line back until earlier data is
    // acknowledged, and that wait would count as the server's delay.
    setsockopt(out->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return out->Send("NICK " + nick + "\r\nUSER " + nick + " 0 * :" + nick + "\r\n") &&
           out->ReadUntil(" 376 " + nick + " ", 20000) && out->Send("JOIN #lobby\r\n") &&
           out->ReadUntil(" 366 " + nick + " ", 20000);
}

// Takes every "~speaker.line.ns~" out of what came (a "~" of another kind, such as ngircd's
// "~user" in a prefix, is passed over).
void Scan(Member& m, Result& r) {
    size_t at = 0;
    for (;;) {
        const size_t open = m.pending.find('~', at);
        if (open == std::string::npos) {
            at = m.pending.size();
            break;
        }
        const size_t close = m.pending.find('~', open + 1);
        // A stamp can be split between two reads, so the text from its "~" on is kept:
        // "abc~3.7.12" leaves "~3.7.12" for the next call to complete.
        if (close == std::string::npos) {
            at = open;
            break;
        }
        int s = 0, k = 0, used = 0;
        long long ns = 0;
        // %n is not counted in sscanf's result and leaves used at 0 if the closing "~" did not
        // match. For "~3.7.123~" at 0, close is 8 and used is 8, so both sides are 9 and the stamp
        // ends exactly at close.
        if (std::sscanf(m.pending.c_str() + open + 1, "%d.%d.%lld~%n", &s, &k, &ns, &used) == 3 &&
            used > 0 && open + 1 + static_cast<size_t>(used) == close + 1) {
            r.ms.push_back(static_cast<double>(NowNs() - ns) / 1e6);
            ++m.seen[{s, k}];
            at = close + 1;
        } else {
            // Steps past the opening "~" only, because close may open the real stamp: in
            // "!~irc3@host PRIVMSG #lobby :~3.7.123~" the first pair ends where the stamp begins.
            at = open + 1;
        }
    }
    m.pending.erase(0, at);
}

// The speakers are the first kSpeakers IRC members; every member gets their lines.
Result Talk(std::vector<Member>& members, int seconds) {
    Result r;
    const int64_t start = NowNs();
    std::vector<int> said(kSpeakers, 0);
    const int lines = seconds;
    char buf[65536];
    for (;;) {
        const int64_t now = NowNs();
        int64_t nextDue = INT64_MAX;
        bool allSaid = true;
        for (int s = 0; s < kSpeakers; ++s) {
            if (said[s] >= lines) continue;
            allSaid = false;
            // Due times count from start, not from the last send, so a late pass does not shift
            // later lines. Speaker 3's third line (said = 2) is due at 300 + 2000 = 2300 ms.
            const int64_t due = start + (s * 100 + said[s] * 1000) * 1000000LL;
            if (due <= now) {
                // The stamp takes a fresh time instead of now or due, so lateness of this loop
                // before the send is not counted as delivery time.
                const std::string line = "PRIVMSG #lobby :~" + std::to_string(s) + "." +
                                         std::to_string(said[s]) + "." + std::to_string(NowNs()) +
                                         "~\r\n";
                if (send(members[static_cast<size_t>(s)].fd, line.data(), line.size(), 0) < 0)
                    std::perror("send");
                // Counted even when send failed, so the loop can still end; the lost line then
                // shows up as missing.
                ++said[s];
            } else if (due < nextDue) {
                nextDue = due;
            }
        }
        // Leaves time for the last lines to arrive: with 60 lines the last is due at 59.9 s and
        // the loop runs until just past 63 s.
        if (allSaid && NowNs() - start > (static_cast<int64_t>(lines) + 3) * 1000000000LL) break;
        std::vector<pollfd> fds;
        for (const Member& m : members) fds.push_back({m.fd, POLLIN, 0});
        // Rounded down to whole milliseconds, so under 1 ms left means polling without a wait
        // rather than sending late. The cap of 50 ms below keeps the end check going when nothing
        // is due.
        const int wait =
            nextDue == INT64_MAX
                ? 50
                : static_cast<int>(std::max<int64_t>(0, (nextDue - NowNs()) / 1000000));
        if (poll(fds.data(), fds.size(), std::min(wait, 50)) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            ssize_t n;
            // Reads until the socket is empty, without blocking on the last call, and scans after
            // each piece so that the arrival time is taken early.
            while ((n = recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
                members[i].pending.append(buf, static_cast<size_t>(n));
                Scan(members[i], r);
            }
        }
    }
    for (size_t i = 0; i < members.size(); ++i)
        for (int s = 0; s < kSpeakers; ++s) {
            // A server does not send a channel line back to its speaker, so that pair is not
            // expected. This relies on member i being speaker i.
            if (static_cast<int>(i) == s) continue;
            for (int k = 0; k < lines; ++k) {
                ++r.expected;
                auto it = members[i].seen.find({s, k});
                if (it == members[i].seen.end())
                    ++r.missing;
                else if (it->second > 1)
                    ++r.doubled;
            }
        }
    return r;
}

void Report(const char* label, const Result& r) {
    std::printf(
        "  %-28s p50 %7.3f ms  p99 %7.3f ms  max %8.3f ms  (%lld of %lld, %lld missing, "
        "%lld twice)\n",
        label, Percentile(r.ms, 50), Percentile(r.ms, 99), Percentile(r.ms, 100),
        static_cast<long long>(r.ms.size()), static_cast<long long>(r.expected),
        static_cast<long long>(r.missing), static_cast<long long>(r.doubled));
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    TempFolder dir;
    if (dir.path.empty()) return 1;
    const int port = FreeTcpPort(), ircPort = FreeTcpPort();
    const std::string ini = WriteSixtyFourNodeIni(dir.path, port);
    std::string text = ReadTextFile(ini);
    // The text replaced is exactly 12 characters; were it not in the ini, find would give npos and
    // replace would throw.
    text.replace(text.find("irc_port = 0"), 12, "irc_port = " + std::to_string(ircPort));
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
    {
        // The first start makes the database; the server is stopped again before the accounts are
        // added to it.
        ServerProcess first = StartServer(dir.path);
        if (!WaitForLogLine(dir.path, "is up:", 30000)) return 1;
        StopServer(first);
    }
    {
        BoardDb db(dir.path);
        for (int i = 0; i < kTelnetCallers; ++i)
            if (!db.User(100 + i, "Tel" + std::to_string(i), 50)) return 1;
    }
    // The first start's "is up:" line would otherwise satisfy the wait below before the second
    // start is ready.
    std::filesystem::remove(dir.path + "/data/orvik.log");
    ServerProcess server = StartServer(dir.path);
    StopServerAtEnd stop{server};
    if (!WaitForLogLine(dir.path, "is up:", 30000)) return 1;

    std::vector<std::unique_ptr<Caller>> callers;
    for (int i = 0; i < kTelnetCallers; ++i) {
        callers.push_back(std::make_unique<Caller>());
        Caller& c = *callers.back();
        c.name = "Tel" + std::to_string(i);
        if (!c.Connect(port, Probes::kXterm) || !c.LogOn(c.name) ||
            !c.Answer("C", "[#lobby] ", 10000)) {
            std::fprintf(stderr, "%s could not reach the lobby\n", c.name.c_str());
            return 1;
        }
    }
    std::vector<std::unique_ptr<TcpClient>> irc(kIrcClients);
    for (int i = 0; i < kIrcClients; ++i)
        if (!IrcClient(ircPort, "irc" + std::to_string(i), irc[static_cast<size_t>(i)])) {
            std::fprintf(stderr, "irc%d could not join\n", i);
            return 1;
        }
    // IRC clients go first, so that Talk's speakers, members 0 to 9, are IRC connections and not
    // telnet callers.
    std::vector<Member> members;
    for (auto& c : irc) members.push_back({c->fd, "", {}});
    for (auto& c : callers) members.push_back({c->client.fd, "", {}});
    std::printf(
        "%d IRC clients and %d telnet callers in #lobby; %d speakers, a line a second "
        "each for %d s\n",
        kIrcClients, kTelnetCallers, kSpeakers, seconds);
    const Result orvik = Talk(members, seconds);
    for (auto& c : irc) c->Close();
    irc.clear();

    // The reference: ngircd with the same IRC clients and speakers.
    const int ngPort = FreeTcpPort();
    // All clients come from one address, hence no limit per IP. Talk never answers a PING, so the
    // timeouts are well above the default 60 s run.
    std::ofstream(dir.path + "/ngircd.conf")
        << "[Global]\nName = bench.irc\nInfo = bench\nListen = 127.0.0.1\nPorts = " << ngPort
        << "\n[Limits]\nMaxConnections = 0\nMaxConnectionsIP = 0\nMaxJoins = 0\n"
           "MaxNickLength = 30\nMaxPenaltyTime = 0\nPingTimeout = 600\nPongTimeout = 600\n"
           "[Options]\nPAM = no\nIdent = no\nDNS = no\n";
    const int devnull = ::open("/dev/null", O_RDWR);
    // -n keeps ngircd in the foreground, so the pid returned here is the one to kill later.
    const pid_t ngircd =
        Spawn(devnull, devnull, dir.path, {"ngircd", "-n", "-f", dir.path + "/ngircd.conf"});
    usleep(500000);
    std::vector<std::unique_ptr<TcpClient>> ng(kIrcClients);
    for (int i = 0; i < kIrcClients; ++i)
        if (!IrcClient(ngPort, "irc" + std::to_string(i), ng[static_cast<size_t>(i)])) {
            std::fprintf(stderr, "ngircd: irc%d could not join (is ngircd installed?)\n", i);
            kill(ngircd, SIGTERM);
            return 1;
        }
    std::vector<Member> ngMembers;
    for (auto& c : ng) ngMembers.push_back({c->fd, "", {}});
    const Result reference = Talk(ngMembers, seconds);
    kill(ngircd, SIGTERM);

    std::printf("delivery of each line to every member:\n");
    Report("orvik (IRC and telnet)", orvik);
    Report("ngircd (IRC only)", reference);
    // The floor of 0.001 ms prevents a division by zero. The orvik figure also covers the 20
    // telnet callers, so each of its lines goes to 119 others against 99.
    std::printf("  p99 ratio orvik / ngircd: %.2f\n",
                Percentile(orvik.ms, 99) / std::max(0.001, Percentile(reference.ms, 99)));
    return 0;
}

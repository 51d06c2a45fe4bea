// IRC end to end: log-ins through Debian's python3-irc (tests/e2e/irc_client.py), the bridge
// to a telnet caller in the teleconference over a plain IRC socket, a client that stops
// reading while others talk, and one that floods the channel while others read.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "support/e2e_caller.h"
#include "support/tmux_window.h"

namespace {

// A board with telnet, IRC and IRC over TLS on free ports and the seeded user Ann.
struct IrcBoard {
    TempFolder dir;
    ServerProcess server;
    std::map<std::string, int> ports;

    bool Start(const std::string& system, const std::string& tls,
               const std::string& sections = "") {
        for (const char* k : {"telnet_port", "irc_port", "ircs_port"}) ports[k] = FreeTcpPort();
        return StartSeededServer(
            dir.path, server, ports,
            {"sysop = Sue\r\nlocation = Testville\r\n" + system, tls, sections},
            [](BoardDb& db) { db.User(11, "Ann", 50); }, "listening: IRC over TLS");
    }
    ~IrcBoard() {
        if (server.pid > 0) {
            EXPECT_EQ(StopServer(server), 0);
        }
    }
    std::string Client(const std::string& check) {
        const std::string cmd =
            "timeout 120 /usr/bin/python3 '" + std::string(ORVIK_SOURCE_DIR) +
            "/tests/e2e/irc_client.py' " + check + " irc=" + std::to_string(ports["irc_port"]) +
            " ircs=" + std::to_string(ports["ircs_port"]) + " password=" + kCallerPassword +
            " name='E2E Test BBS' network=E2E_Test_BBS sysop=Sue"
            " version=" ORVIK_VERSION " 2>&1";
        int code = -1;
        const std::string out = ShellOutput(cmd, &code);
        EXPECT_EQ(code, 0) << check << ":\n" << out << "\n" << AllLogText(dir.path);
        return out;
    }
};

struct IrcSocket {
    TcpClient c;
    bool Register(int port, const std::string& nick) {
        return c.Connect(port, 3000) &&
               c.Send("NICK " + nick + "\r\nUSER " + nick + " 0 * :" + nick + " Real\r\n") &&
               c.ReadUntil(" 376 " + nick + " ", 10000);
    }
    // Waits for the text in what comes after the last Drop.
    bool Await(const std::string& text, int timeoutMs = 10000) {
        const bool ok = c.ReadUntil(text, timeoutMs);
        if (!ok) ADD_FAILURE() << "no " << text << " in " << c.received;
        return ok;
    }
    void Drop() { c.received.clear(); }
};

// The flood's lines as a reader's bytes bring them: "<n> " and the body, n counting up from
// where it stands, each after a byte that is no digit (":" on IRC, a colour code's end on a
// terminal). A line missing stops the count there. Without a body it only takes the bytes.
struct FloodCount {
    std::string body;
    int next = 1;
    std::string tail;  // what is not matched yet
    bool closed = false;
    void Feed(const char* bytes, size_t n) {
        if (body.empty()) return;
        tail.append(bytes, n);
        for (;;) {
            const std::string want = std::to_string(next) + " " + body;
            size_t at = tail.find(want);
            while (at != std::string::npos && at > 0 &&
                   std::isdigit(static_cast<unsigned char>(tail[at - 1])))
                at = tail.find(want, at + 1);
            if (at == std::string::npos) {
                // Keep what may hold the start of the line looked for.
                if (tail.size() > 2 * want.size()) tail.erase(0, tail.size() - 2 * want.size());
                return;
            }
            tail.erase(0, at + want.size());
            ++next;
        }
    }
};

// Reads every socket into its count, each at most bytesPerSecond (as across a link of that
// speed), until each has the lines up to last, one closes, or the time is up; false unless
// every count got there.
bool ReadFloods(std::vector<std::pair<int, FloodCount*>> readers, int last, int64_t bytesPerSecond,
                int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    static char buf[65536];
    const auto start = Clock::now();
    const auto until = start + std::chrono::milliseconds(timeoutMs);
    std::vector<int64_t> taken(readers.size(), 0);
    const auto done = [&] {
        for (auto& [fd, count] : readers)
            if (count->closed || (!count->body.empty() && count->next <= last)) return false;
        return true;
    };
    while (!done() && Clock::now() < until) {
        const int64_t us =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        // A link's worth of bytes for the time so far, and a window's worth to start with.
        const int64_t allowed = us * bytesPerSecond / 1000000 + 16384;
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        for (size_t i = 0; i < readers.size(); ++i) {
            if (taken[i] >= allowed) continue;
            fds.push_back({readers[i].first, POLLIN, 0});
            which.push_back(i);
        }
        if (fds.size() < readers.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fds.empty()) continue;
        }
        if (poll(fds.data(), fds.size(), fds.size() < readers.size() ? 0 : 100) <= 0) continue;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const size_t i = which[k];
            const size_t room = static_cast<size_t>(
                std::min<int64_t>(static_cast<int64_t>(sizeof buf), allowed - taken[i]));
            const ssize_t n = recv(fds[k].fd, buf, room, 0);
            if (n > 0) {
                taken[i] += n;
                readers[i].second->Feed(buf, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                readers[i].second->closed = true;
                return false;
            }
        }
    }
    return done();
}

// Lines from..to of the flood, "PRIVMSG #lobby :<n> <body>", in one text.
std::string FloodBurst(int from, int to, const std::string& body) {
    std::string burst;
    for (int n = from; n <= to; ++n)
        burst += "PRIVMSG #lobby :" + std::to_string(n) + " " + body + "\r\n";
    return burst;
}

}  // namespace

TEST(IrcE2e, LogInsThroughPythonIrc) {
    IrcBoard board;
    ASSERT_TRUE(board.Start("", ""));
    EXPECT_NE(board.Client("welcome").find("welcome ok"), std::string::npos);
    EXPECT_NE(board.Client("guest").find("guest ok"), std::string::npos);
    EXPECT_NE(board.Client("cap").find("cap ok"), std::string::npos);
    const std::string log = AllLogText(board.dir.path);
    EXPECT_NE(log.find("irc: Ann connected from 127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("irc: visitor (guest) connected from 127.0.0.1"), std::string::npos);
    EXPECT_NE(log.find("irc: wrong handle or password ('Ann') from 127.0.0.1"), std::string::npos);
    BoardDb db(board.dir.path, true);
    EXPECT_GE(db.Int("SELECT COUNT(*) FROM callers WHERE iface = 'irc'"), 1);
}

TEST(IrcE2e, PasswordsOnlyOverTlsAndNoGuests) {
    IrcBoard board;
    ASSERT_TRUE(board.Start("guest = 0\r\n", "plain_passwords = 0\r\n"));
    EXPECT_NE(board.Client("tls").find("tls ok"), std::string::npos);
    EXPECT_NE(board.Client("noguest").find("noguest ok"), std::string::npos);
}

TEST(IrcE2e, TheTeleconferenceBridge) {
    IrcBoard board;
    ASSERT_TRUE(board.Start("", ""));
    Caller alice;
    alice.name = "alice";
    ASSERT_TRUE(alice.Connect(board.ports["telnet_port"], Probes::kXterm));
    ASSERT_TRUE(alice.Join("Alice"));
    ASSERT_TRUE(alice.Answer("C", "In #lobby now: Alice"));

    IrcSocket zed;
    ASSERT_TRUE(zed.Register(board.ports["irc_port"], "zed"));
    zed.Drop();
    ASSERT_TRUE(zed.c.Send("JOIN #lobby\r\n"));
    ASSERT_TRUE(zed.Await(":localhost 353 zed = #lobby :Alice zed\r\n"));
    ASSERT_TRUE(alice.WaitFor("** zed has joined #lobby (by IRC) **"));

    zed.Drop();
    ASSERT_TRUE(alice.Type("hello |14there\r"));
    ASSERT_TRUE(zed.Await(":Alice!bbs@localhost PRIVMSG #lobby :hello there\r\n"));
    ASSERT_TRUE(alice.Type("/me waves\r"));
    ASSERT_TRUE(
        zed.Await(":Alice!bbs@localhost PRIVMSG #lobby :\x01"
                  "ACTION waves\x01\r\n"));

    alice.Drop();
    ASSERT_TRUE(zed.c.Send("PRIVMSG #lobby :hi from irc\r\n"));
    ASSERT_TRUE(alice.WaitFor("<zed> hi from irc"));
    ASSERT_TRUE(
        zed.c.Send("PRIVMSG #lobby :\x01"
                   "ACTION dances\x01\r\n"));
    ASSERT_TRUE(alice.WaitFor("* zed dances"));
    ASSERT_TRUE(zed.c.Send("PRIVMSG alice :psst\r\n"));
    ASSERT_TRUE(alice.WaitFor("** zed (IRC) says: psst **"));

    zed.Drop();
    ASSERT_TRUE(zed.c.Send("WHOIS Alice\r\n"));
    ASSERT_TRUE(zed.Await(":localhost 318 zed Alice :End of /WHOIS list\r\n"));
    EXPECT_NE(zed.c.received.find(":localhost 312 zed Alice localhost :BBS node 1, "),
              std::string::npos)
        << zed.c.received;

    alice.Drop();
    ASSERT_TRUE(zed.c.Send("QUIT :bye\r\n"));
    ASSERT_TRUE(zed.Await("ERROR :Closing link (bye)\r\n"));
    ASSERT_TRUE(alice.WaitFor("** zed has left #lobby (IRC) **"));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "irc: zed left (bye)", 5000));
}

TEST(IrcE2e, AClientThatStopsReadingIsDropped) {
    IrcBoard board;
    ASSERT_TRUE(board.Start("", ""));
    const int port = board.ports["irc_port"];
    IrcSocket slow, fast, talker;
    ASSERT_TRUE(slow.Register(port, "slow"));
    ASSERT_TRUE(fast.Register(port, "fast"));
    ASSERT_TRUE(talker.Register(port, "talker"));
    const int small = 4096;
    setsockopt(slow.c.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    for (IrcSocket* s : {&slow, &fast, &talker}) {
        ASSERT_TRUE(s->c.Send("JOIN #lobby\r\n"));
        ASSERT_TRUE(s->Await(" 366 "));
    }
    ASSERT_TRUE(fast.Await(":talker!talker@irc.localhost JOIN #lobby"));
    fast.Drop();
    // About 8 MB of channel lines; the fast reader keeps up, the slow one never reads.
    const std::string line = "PRIVMSG #lobby :" + std::string(4000, 'x') + "\r\n";
    std::string batch;
    for (int i = 0; i < 20; ++i) batch += line;
    size_t seen = 0;
    bool dropped = false;
    const std::string quit = ":slow!slow@irc.localhost QUIT :Send queue exceeded\r\n";
    const auto readAll = [&](int waitMs) {
        while (!dropped && fast.c.ReadSome(waitMs)) {
            seen += fast.c.received.size();
            dropped = fast.c.received.find(quit) != std::string::npos;
            // Keep only a tail that may hold the start of the quit line.
            if (fast.c.received.size() > 200)
                fast.c.received.erase(0, fast.c.received.size() - 200);
        }
    };
    for (int i = 0; i < 100 && !dropped; ++i) {
        ASSERT_TRUE(talker.c.Send(batch, 10000)) << i;
        talker.Drop();
        readAll(20);
    }
    readAll(2000);
    EXPECT_TRUE(dropped) << seen;
    EXPECT_GT(seen, 1000000u);
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "irc: slow from 127.0.0.1 reads too slowly", 5000));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "irc: slow left (Send queue exceeded)", 5000));
    // The others go on. The fast reader gets the line after the rest of the flood, which on a
    // loaded machine can take a while to reach it.
    fast.Drop();
    ASSERT_TRUE(talker.c.Send("PRIVMSG #lobby :still here\r\n"));
    ASSERT_TRUE(fast.Await(":talker!talker@irc.localhost PRIVMSG #lobby :still here\r\n", 60000));
}

TEST(IrcE2e, ChatOfALinkedBoardReachesTheLobby) {
    const int linkPort = FreeTcpPort();
    IrcBoard alpha;
    ASSERT_TRUE(alpha.Start("", "",
                            "[orvlink]\r\nsecret = both-boards-know-this\r\nname = Alpha\r\n"
                            "port = " +
                                std::to_string(linkPort) + "\r\n"));
    Board beta;
    ASSERT_TRUE(
        beta.Start("[orvlink]\r\nsecret = both-boards-know-this\r\nname = Beta\r\n\r\n"
                   "[orvlink.link.1]\r\nhost = 127.0.0.1\r\nport = " +
                   std::to_string(linkPort) + "\r\n"));
    ASSERT_TRUE(WaitForLogLine(alpha.dir.path, "orvlink: linked to Beta", 20000));
    ASSERT_TRUE(WaitForLogLine(beta.dir.path, "orvlink: linked to Alpha", 20000));

    IrcSocket zed;
    ASSERT_TRUE(zed.Register(alpha.ports["irc_port"], "zed"));
    ASSERT_TRUE(zed.c.Send("JOIN #lobby\r\n"));
    ASSERT_TRUE(zed.Await(" 366 zed #lobby "));
    Caller bob;
    bob.name = "bob";
    ASSERT_TRUE(bob.Connect(beta.port, Probes::kXterm));
    ASSERT_TRUE(bob.Join("Bob Smith"));
    ASSERT_TRUE(bob.Answer("C", "In #lobby now: Bob Smith"));
    zed.Drop();
    ASSERT_TRUE(bob.Type("hello from beta\r"));
    ASSERT_TRUE(zed.Await(":Bob_SmithBeta!bbs@localhost PRIVMSG #lobby :hello from beta\r\n"));
    // And the IRC user's line goes out to the linked board's room.
    bob.Drop();
    ASSERT_TRUE(zed.c.Send("PRIVMSG #lobby :hello from irc\r\n"));
    ASSERT_TRUE(bob.WaitFor("<zed@Alpha> hello from irc", 10000));
}

// Debian's irssi in a tmux window, on the TLS port with its certificate check off.
TEST(IrcE2e, IrssiJoinsTheLobbyOverTls) {
    if (ShellOutput("command -v irssi >/dev/null && command -v tmux >/dev/null && echo yes") !=
        "yes\n")
        GTEST_SKIP() << "irssi or tmux missing (scripts/lib/deps.sh installs them)";
    IrcBoard board;
    ASSERT_TRUE(board.Start("", ""));
    Caller alice;
    alice.name = "alice";
    ASSERT_TRUE(alice.Connect(board.ports["telnet_port"], Probes::kXterm));
    ASSERT_TRUE(alice.Join("Alice"));
    ASSERT_TRUE(alice.Answer("C", "In #lobby now: Alice"));

    const std::string home = board.dir.path + "/irssi";
    std::filesystem::create_directories(home);
    TmuxWindow window("irssi");
    ASSERT_TRUE(window.StartCommand("irssi --home=" + home + " -n irssiuser", 30));
    ASSERT_TRUE(window.WaitFor("Irssi", 15000));
    window.Keys("/connect -tls -notls_verify 127.0.0.1 " +
                std::to_string(board.ports["ircs_port"]));
    window.Key("Enter");
    ASSERT_TRUE(window.WaitFor("End of /MOTD command", 20000));
    window.Keys("/join #lobby");
    window.Key("Enter");
    ASSERT_TRUE(alice.WaitFor("** irssiuser has joined #lobby (by IRC) **", 10000));
    ASSERT_TRUE(alice.Type("hello irssi\r"));
    EXPECT_TRUE(window.WaitFor("hello irssi", 10000));
    window.Keys("/quit");
    window.Key("Enter");
    EXPECT_TRUE(alice.WaitFor("** irssiuser has left #lobby (IRC) **", 10000));
}

// One IRC client writes thousands of long channel lines in one go while another IRC client
// and a telnet caller in the teleconference read as fast as they can: the flooder's input
// waits while its lines wait for them, so both readers stay and get every line, in order,
// from a 1.26 MB burst and from an 8.5 MB one. Then the telnet caller pastes thousands of
// chat lines at once, and the IRC reader gets every one of those too.
TEST(IrcE2e, AFloodIsPaidForByTheFlooderNotTheReaders) {
    IrcBoard board;
    ASSERT_TRUE(board.Start("", ""));
    // Both readers read all the time, but through small windows at a link's speed: slower
    // than the server fans the lines out, as readers across the Internet are.
    const int window = 16384;
    constexpr int64_t kLinkBytesPerSecond = 600 * 1024;
    constexpr int kPastedLines = 5000;
    Caller tess;
    tess.name = "tess";
    tess.client.receiveBuffer = window;
    ASSERT_TRUE(tess.Connect(board.ports["telnet_port"], Probes::kXterm));
    ASSERT_TRUE(tess.Join("Tess"));
    ASSERT_TRUE(tess.Answer("C", "In #lobby now: Tess"));
    const int port = board.ports["irc_port"];
    IrcSocket reader, flooder;
    reader.c.receiveBuffer = window;
    ASSERT_TRUE(reader.Register(port, "reader"));
    ASSERT_TRUE(flooder.Register(port, "flooder"));
    for (IrcSocket* s : {&reader, &flooder}) {
        ASSERT_TRUE(s->c.Send("JOIN #lobby\r\n"));
        ASSERT_TRUE(s->Await(" 366 "));
    }
    ASSERT_TRUE(reader.Await(":flooder!flooder@irc.localhost JOIN #lobby\r\n"));
    ASSERT_TRUE(tess.WaitFor("** flooder has joined #lobby (by IRC) **"));

    const std::string body(400, 'z');
    FloodCount onIrc, onTelnet;
    onIrc.body = onTelnet.body = body;
    // Each burst goes out in one write from a thread of its own, as fast as the server takes
    // it, while this thread reads for both readers.
    const auto flood = [&](int from, int to, int timeoutMs) {
        const std::string burst = FloodBurst(from, to, body);
        bool sent = false;
        std::thread writer([&] { sent = flooder.c.Send(burst, timeoutMs); });
        const bool read = ReadFloods({{reader.c.fd, &onIrc}, {tess.client.fd, &onTelnet}}, to,
                                     kLinkBytesPerSecond, timeoutMs);
        writer.join();
        EXPECT_TRUE(sent) << "the burst to " << to << " did not go out";
        EXPECT_TRUE(read) << "lines to " << to << ": IRC reader " << onIrc.next - 1
                          << (onIrc.closed ? " (closed)" : "") << ", telnet caller "
                          << onTelnet.next - 1 << (onTelnet.closed ? " (closed)" : "") << "\n"
                          << AllLogText(board.dir.path);
        return read;
    };
    // 3,000 lines of 424 bytes: 1.26 MB.
    ASSERT_TRUE(flood(1, 3000, 30000));
    // About 8.5 MB more.
    ASSERT_TRUE(flood(3001, 23050, 60000));

    // Both readers are still there and still talk to each other.
    reader.Drop();
    tess.Drop();
    ASSERT_TRUE(reader.c.Send("PRIVMSG #lobby :still here\r\n"));
    EXPECT_TRUE(tess.WaitFor("<reader> still here", 10000));
    ASSERT_TRUE(tess.Type("so am I\r"));
    EXPECT_TRUE(reader.Await(":Tess!bbs@localhost PRIVMSG #lobby :so am I\r\n"));

    // By the same rule a caller who pastes chat lines in one go waits for the IRC reader.
    ASSERT_TRUE(flooder.c.Send("QUIT :done\r\n"));
    ASSERT_TRUE(reader.Await(":flooder!flooder@irc.localhost QUIT :done\r\n"));
    const std::string typed(180, 'y');
    std::string paste;
    for (int n = 1; n <= kPastedLines; ++n) paste += std::to_string(n) + " " + typed + "\r";
    FloodCount fromTess, echoes;
    fromTess.body = typed;
    bool pasted = false;
    std::thread typist([&] { pasted = tess.client.Send(paste, 60000); });
    const bool heard = ReadFloods({{reader.c.fd, &fromTess}, {tess.client.fd, &echoes}},
                                  kPastedLines, kLinkBytesPerSecond, 60000);
    typist.join();
    EXPECT_TRUE(pasted);
    EXPECT_TRUE(heard) << "the IRC reader heard " << fromTess.next - 1
                       << (fromTess.closed ? " (closed)" : "")
                       << (echoes.closed ? ", the caller was cut off" : "") << "\n"
                       << AllLogText(board.dir.path);

    const std::string log = AllLogText(board.dir.path);
    for (const char* dropped : {"reads too slowly", "Send queue exceeded", "output not taken"})
        EXPECT_EQ(log.find(dropped), std::string::npos) << dropped << "\n" << log;
}

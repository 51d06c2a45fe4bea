// Callers connecting to the real binary: telnet negotiation and terminal detection, raw TCP,
// rlogin, telnet over TLS through openssl s_client, bans, the per-address limit, the connection
// flood ban, and the server's start and stop.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "support/e2e.h"

namespace {

const std::string kBoard = "E2E Test BBS";

// The 21 offer bytes a telnet caller gets first.
const std::string kTelnetOffers(
    "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x18\xff\xfd\x1f", 21);
// The terminal probes and the banner line every detected caller gets.
const std::string kProbes =
    "\x1b[!\x1b"
    "7\x1b[999;999H\x1b[6n\x1b"
    "8\x1b[c\x1b[16t\rOrvik 1.1.0 - " +
    kBoard + "\r\n";
const std::string kQuestion = "E2E TEST BBS: YOUR TERMINAL DIDN'T ANSWER.\r\n";

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The received bytes with telnet commands and escape sequences taken out, so the text on
// screen can be compared.
std::string ScreenText(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0xff && i + 1 < bytes.size()) {
            unsigned char verb = static_cast<unsigned char>(bytes[i + 1]);
            if (verb == 0xfa) {
                size_t se = bytes.find("\xff\xf0", i + 2);
                i = se == std::string::npos ? bytes.size() : se + 1;
            } else {
                i += verb >= 0xfb ? 2 : 1;
            }
            continue;
        }
        if (c == 0x1b && i + 1 < bytes.size()) {
            if (bytes[i + 1] == '[') {
                size_t j = i + 2;
                while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) ++j;
                i = j;
            } else {
                ++i;
            }
            continue;
        }
        out += bytes[i];
    }
    return out;
}

std::string After(const std::string& text, const std::string& marker) {
    size_t at = text.find(marker);
    return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

// One running server in its own folder; stopped (and its exit code checked) at scope end.
struct Board {
    TempFolder dir;
    ServerProcess server;
    bool up = false;

    // tlsKeys: lines added to [tls] (the key and certificate settings).
    Board(const std::map<std::string, int>& ports, const std::string& extra = "",
          const std::string& tlsKeys = "") {
        if (dir.path.empty()) return;
        std::string ini = WriteMinimalIni(dir.path, ports, extra);
        if (!tlsKeys.empty()) {
            std::string text = ReadTextFile(ini);
            text.insert(text.find("[tls]\r\n") + 7, tlsKeys);
            std::ofstream(ini, std::ios::binary) << text;
        }
        server = StartServer(dir.path);
        up = WaitForLogLine(dir.path, kBoard + " is up: 32 nodes", 15000);
    }
    ~Board() {
        if (server.pid > 0) {
            EXPECT_EQ(StopServer(server), 0) << Log();
        }
    }
    std::string Log() const { return ReadTextFile(dir.path + "/data/orvik.log"); }
    bool LogHas(const std::string& text, int timeoutMs = 3000) const {
        return WaitForLogLine(dir.path, text, timeoutMs);
    }
    // Runs one statement on the board's database from outside, as a sysop's tool would.
    bool Sql(const std::string& sql) const {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open_v2((dir.path + "/data/orvik.db").c_str(), &db, SQLITE_OPEN_READWRITE,
                                  nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_busy_timeout(db, 5000);
            ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        sqlite3_close(db);
        return ok;
    }
    std::string SqlText(const std::string& sql) const {
        sqlite3* db = nullptr;
        std::string text;
        if (sqlite3_open_v2((dir.path + "/data/orvik.db").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return text;
    }
};

// The last line of the built-in welcome screens, as plain text. The node number is left out:
// which number a caller gets depends on what earlier callers' screens did.
std::string WelcomeTail(const std::string& iface) {
    return " via " + iface + "\r\n";
}
const std::string kWelcome40Tail = "  Sysop Sysop, node ";

// Reads until the screen text (escape sequences and telnet commands left out) holds the text.
bool ReadUntilText(TcpClient& client, const std::string& text, int timeoutMs,
                   std::string* seen = nullptr) {
    int64_t until = NowMs() + timeoutMs;
    bool found = false;
    while (!(found = ScreenText(client.received).find(text) != std::string::npos)) {
        if (client.fd < 0 || NowMs() >= until) break;
        // A needle that never comes: this only reads for a while.
        client.ReadUntil(std::string("\x01\x02\x03", 3), 20);
    }
    if (seen) *seen = client.received;
    return found;
}

}  // namespace

// A telnet client that reports its size and type and answers the cursor and device probes like
// xterm is through detection in a little over 400 ms, as ANSI with UTF-8, at its own size.
TEST(ConnectionsE2e, TelnetNegotiationGivesSizeTypeAndAnAnsiUtf8Welcome) {
    struct Case {
        int cols, rows;
        std::string cursorReport;
        bool wide;  // the 80-column welcome rather than the narrow one
    };
    // The telnet size wins over the cursor report; under 60 columns the narrow welcome shows.
    const std::vector<Case> cases = {
        {100, 30, "\x1b[30;100R", true},
        {50, 30, "\x1b[24;80R", false},
    };
    int port = FreeTcpPort();
    Board board({{"telnet_port", port}});
    ASSERT_TRUE(board.up) << board.Log();
    std::vector<std::unique_ptr<TcpClient>> callers;
    for (const auto& c : cases) {
        callers.push_back(std::make_unique<TcpClient>());
        TcpClient& client = *callers.back();
        int64_t start = NowMs();
        ASSERT_TRUE(client.Connect(port, 2000));
        std::string seen;
        ASSERT_TRUE(client.ReadUntil(kProbes, 3000, &seen)) << ScreenText(seen);
        EXPECT_EQ(seen.rfind(kTelnetOffers + kProbes, 0), 0u);

        std::string naws = "\xff\xfb\x1f\xff\xfa\x1f";
        naws += static_cast<char>(c.cols >> 8);
        naws += static_cast<char>(c.cols & 255);
        naws += static_cast<char>(c.rows >> 8);
        naws += static_cast<char>(c.rows & 255);
        naws += "\xff\xf0";
        // WILL TERMINAL-TYPE twice and WILL ECHO: one type request, and ECHO refused.
        ASSERT_TRUE(client.Send(naws + "\xff\xfb\x18\xff\xfb\x18\xff\xfb\x01"));
        const std::string send("\xff\xfa\x18\x01\xff\xf0", 6);
        ASSERT_TRUE(client.ReadUntil(send, 2000));
        EXPECT_TRUE(client.ReadUntil("\xff\xfe\x01", 2000));
        ASSERT_TRUE(client.Send(std::string("\xff\xfa\x18\x00", 4) + "xterm-256color\xff\xf0" +
                                c.cursorReport + "\x1b[?62;4;22c\x1b[6;16;8t"));

        ASSERT_TRUE(
            ReadUntilText(client, c.wide ? WelcomeTail("telnet") : kWelcome40Tail, 3000, &seen))
            << ScreenText(seen);
        int64_t took = NowMs() - start;
        EXPECT_GT(took, 400);
        EXPECT_LT(took, 1700) << "a fully answered detection waits less than 1.8 s";
        EXPECT_EQ(seen.find(send), seen.rfind(send)) << "the type is asked for once";

        std::string welcome = After(seen, kProbes);
        EXPECT_EQ(welcome.find(kQuestion), std::string::npos);
        EXPECT_NE(welcome.find("\x1b[2J"), std::string::npos) << "ANSI: the screen is cleared";
        std::string text = ScreenText(welcome);
        if (c.wide) {
            // The gradients of the block letters, reduced to 256 colours for this type.
            EXPECT_NE(welcome.find("\x1b[38;5;"), std::string::npos);
            EXPECT_EQ(welcome.find("\x1b[38;2;"), std::string::npos);
            // Each gradient ends with its line: the lines under the letters keep their colours.
            size_t title = welcome.find(kBoard + "\x1b");
            ASSERT_NE(title, std::string::npos);
            EXPECT_EQ(welcome.find("\x1b[38;5;", title), std::string::npos);
            EXPECT_NE(text.find("\xe2\x96\x88"), std::string::npos) << "UTF-8 block letters";
            EXPECT_NE(text.find("   " + kBoard + " - a teletext, videotex and BBS hybrid\r\n"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("   Running Orvik 1.1.0, written in C++\r\n"), std::string::npos);
        } else {
            EXPECT_NE(text.find("  " + kBoard + "\r\n  teletext, videotex and BBS\r\n"),
                      std::string::npos)
                << text;
            EXPECT_EQ(text.find("hybrid"), std::string::npos);
        }
        EXPECT_TRUE(board.LogHas(": connection from 127.0.0.1 (telnet)"));
    }
}

// Callers whose terminal says nothing: the question after 1.8 s; its answers pick the charset.
// A raw caller that answers the cursor probe is ANSI but, without a size report, also waits.
TEST(ConnectionsE2e, SilentCallersAreAskedAfterTheFullWaitAndRawCallersGetProbesOnly) {
    int telnet = FreeTcpPort(), raw = FreeTcpPort();
    Board board({{"telnet_port", telnet}, {"raw_port", raw}});
    ASSERT_TRUE(board.up) << board.Log();

    struct Case {
        int port;
        std::string answer;  // to the probes: nothing, or a cursor report
        std::string pick;    // the key at the question, if asked
        std::string iface;
    };
    const std::vector<Case> cases = {
        {raw, "\x1b[24;80R", "", "raw"},  // ANSI, no question
        {raw, "", "1", "raw"},            // CP437 ANSI with colour
        {telnet, "", "2", "telnet"},      // plain ASCII, no colour
    };
    // The callers run side by side, so the test waits the 1.8 s once.
    std::vector<std::unique_ptr<TcpClient>> callers;
    int64_t start = NowMs();
    for (const auto& c : cases) {
        callers.push_back(std::make_unique<TcpClient>());
        TcpClient& client = *callers.back();
        ASSERT_TRUE(client.Connect(c.port, 2000));
        std::string seen;
        ASSERT_TRUE(client.ReadUntil(kProbes, 3000, &seen)) << ScreenText(seen);
        if (c.port == raw) {
            EXPECT_EQ(seen.rfind(kProbes, 0), 0u) << "a raw caller gets no telnet offers";
        }
        if (!c.answer.empty()) {
            ASSERT_TRUE(client.Send(c.answer));
        }
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        TcpClient& client = *callers[i];
        std::string seen;
        if (!c.pick.empty()) {
            ASSERT_TRUE(client.ReadUntil(kQuestion, 4000, &seen)) << ScreenText(seen);
            EXPECT_GE(NowMs() - start, 1800);
            EXPECT_NE(seen.find(kQuestion + "\r\n 1 ANSI (PC)      2 PLAIN TEXT\r\n"
                                            " 3 COMMODORE 64   4 ATARI 8-BIT\r\n"
                                            " 5 BBC MODE 7     6 AVATAR (PC)\r\n\r\n"
                                            "(C64: JUST PRESS DEL. ATARI: RETURN.)\r\nWHICH? "),
                      std::string::npos);
            ASSERT_TRUE(client.Send("x" + c.pick));  // a key that is no choice changes nothing
        }
        ASSERT_TRUE(ReadUntilText(client, WelcomeTail(c.iface), 4000, &seen)) << ScreenText(seen);
        EXPECT_GE(NowMs() - start, 1800);
        std::string welcome = After(seen, c.pick.empty() ? kProbes : "WHICH? ");
        if (c.pick.empty()) {
            EXPECT_EQ(seen.find(kQuestion), std::string::npos);
            EXPECT_NE(welcome.find("\xe2\x96\x88"), std::string::npos);
        }
        if (c.pick == "1") {
            EXPECT_NE(welcome.find('\xdb'), std::string::npos) << "CP437 block letters";
            EXPECT_EQ(welcome.find("\xe2\x96\x88"), std::string::npos);
        }
        if (c.pick == "2") {
            EXPECT_EQ(welcome.find('\x1b'), std::string::npos) << "plain text has no codes";
            for (char ch : welcome) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
        } else {
            EXPECT_NE(welcome.find("\x1b["), std::string::npos);
        }
    }
}

// rlogin: nothing until the handshake; then one NUL, the handle and terminal taken, and the
// probes; bytes after the last field are ordinary input.
TEST(ConnectionsE2e, RloginHandshakeGetsOneNulAndTakesTheHandle) {
    int port = FreeTcpPort();
    Board board({{"rlogin_port", port}});
    ASSERT_TRUE(board.up) << board.Log();
    TcpClient client;
    ASSERT_TRUE(client.Connect(port, 2000));
    ASSERT_TRUE(board.LogHas("node 1: connection from 127.0.0.1 (rlogin)"));
    EXPECT_FALSE(client.ReadUntil("\x1b", 200)) << "no screen before the handshake";
    EXPECT_TRUE(client.received.empty());
    // Sent in pieces, as a slow client would.
    ASSERT_TRUE(client.Send(std::string("\0localuser\0", 11)));
    ASSERT_TRUE(client.Send(std::string("  remoteuser  \0xterm/38", 15 + 8)));
    EXPECT_FALSE(client.ReadUntil(std::string(1, '\0'), 150));
    ASSERT_TRUE(client.Send(std::string("400\0", 4)));
    std::string seen;
    ASSERT_TRUE(client.ReadUntil(kProbes, 3000, &seen)) << ScreenText(seen);
    EXPECT_EQ(seen.rfind(std::string(1, '\0') + kProbes, 0), 0u) << "one NUL, then the probes";
    EXPECT_TRUE(board.LogHas("node 1: rlogin as 'remoteuser' (xterm)"));
    // The type made it ANSI; a window-size message in the stream then lets detection end early.
    std::string size("\xff\xff\x73\x73\x00\x19\x00\x32\x00\x00\x00\x00", 12);
    int64_t start = NowMs();
    ASSERT_TRUE(client.Send(size));
    ASSERT_TRUE(ReadUntilText(client, kWelcome40Tail, 3000, &seen)) << ScreenText(seen);
    EXPECT_LT(NowMs() - start, 1700);
    EXPECT_NE(ScreenText(seen).find("  " + kBoard + "\r\n  teletext, videotex and BBS\r\n"),
              std::string::npos)
        << "50 columns from the window-size message: the narrow welcome";
}

// Telnet over TLS with the key and certificate made at the first start, seen through openssl.
TEST(ConnectionsE2e, TelnetOverTlsWithAnAutoMadeCertificate) {
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    int port = FreeTcpPort();
    Board board({{"telnets_port", port}}, "", "key = auto\r\ncert = AUTO\r\n");
    ASSERT_TRUE(board.up) << board.Log();
    std::string cert = board.dir.path + "/data/tls-cert.pem";
    std::string key = board.dir.path + "/data/tls-key.pem";
    EXPECT_TRUE(
        board.LogHas("tls: made a key and a self-signed certificate for localhost, "
                     "127.0.0.1, ::1 ("));
    EXPECT_TRUE(board.LogHas("listening: telnet over TLS on port " + std::to_string(port)));
    struct stat st {};
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(cert.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);

    // The caller stays silent for 2.5 s, so it sees the offers, the probes and the question.
    std::string command =
        "sleep 2.5 | timeout 8 openssl s_client -connect 127.0.0.1:" + std::to_string(port) +
        " -quiet -no_ign_eof 2>/dev/null";
    const std::string out = ShellOutput(command);
    EXPECT_EQ(out.rfind(kTelnetOffers + kProbes, 0), 0u) << ScreenText(out);
    EXPECT_NE(out.find(kQuestion), std::string::npos) << ScreenText(out);
    EXPECT_TRUE(board.LogHas("node 1: connection from 127.0.0.1 (telnets)"));

    // The certificate names what it was made for.
    const std::string names = ShellOutput("openssl x509 -noout -ext subjectAltName -in " + cert);
    // Valid from an hour back (a caller's clock a little behind still takes it) to 397 days on.
    const std::string dates =
        ShellOutput("date -u -d \"$(openssl x509 -noout -startdate -in " + cert +
                    " | cut -d= -f2)\" +%s; date -u -d \"$(openssl x509 -noout -enddate -in " +
                    cert + " | cut -d= -f2)\" +%s");
    const time_t now = time(nullptr);
    long long start = 0, end = 0;
    ASSERT_EQ(std::sscanf(dates.c_str(), "%lld %lld", &start, &end), 2) << dates;
    EXPECT_LE(start, now - 3000);
    EXPECT_NEAR(static_cast<double>(end), static_cast<double>(now + 397LL * 86400), 600);
    EXPECT_NE(names.find("DNS:localhost"), std::string::npos) << names;
    EXPECT_NE(names.find("IP Address:127.0.0.1"), std::string::npos) << names;
}

// A ban row refuses with its reason; a prefix row covers the addresses under it; an expired
// row refuses nothing.
TEST(ConnectionsE2e, BannedAddressIsTurnedAwayWithOneLine) {
    int port = FreeTcpPort();
    Board board({{"telnet_port", port}}, "[security]\r\nallow = 10.9.9.9\r\n");
    ASSERT_TRUE(board.up) << board.Log();
    std::string now = std::to_string(NowSeconds());

    ASSERT_TRUE(board.Sql("INSERT INTO bans(ip, until, reason, made) VALUES('127.0.0.1', " + now +
                          " - 10, 'expired', " + now + " - 100)"));
    TcpClient first;
    ASSERT_TRUE(first.Connect(port, 2000));
    EXPECT_TRUE(first.ReadUntil(kProbes, 3000)) << "an expired ban refuses nothing";

    ASSERT_TRUE(
        board.Sql("INSERT INTO bans(ip, until, reason, made) VALUES('127.0.', 0, "
                  "'testing bans', " +
                  now + ")"));
    TcpClient second;
    ASSERT_TRUE(second.Connect(port, 2000));
    EXPECT_TRUE(second.WaitForClose(3000));
    EXPECT_EQ(second.received,
              "Sorry, connections from 127.0.0.1 are not allowed (testing bans).\r\n");
    EXPECT_TRUE(board.LogHas("turned away 127.0.0.1: testing bans"));
}

// Over max_per_address a caller is refused with the setting's number; a freed node makes room.
TEST(ConnectionsE2e, PerAddressLimitRefusesTheNextCaller) {
    int port = FreeTcpPort();
    Board board({{"telnet_port", port}},
                "[security]\r\nallow = 10.9.9.9\r\nmax_per_address = 2\r\nmax_connects = 0\r\n");
    ASSERT_TRUE(board.up) << board.Log();
    TcpClient a, b, c;
    ASSERT_TRUE(a.Connect(port, 2000));
    ASSERT_TRUE(a.ReadUntil(kProbes, 3000));
    ASSERT_TRUE(b.Connect(port, 2000));
    ASSERT_TRUE(b.ReadUntil(kProbes, 3000));
    ASSERT_TRUE(c.Connect(port, 2000));
    EXPECT_TRUE(c.WaitForClose(3000));
    EXPECT_EQ(c.received, "Sorry, 127.0.0.1 already has 2 connections to this BBS.\r\n");
    EXPECT_TRUE(board.LogHas("turned away 127.0.0.1: 2 nodes already"));

    a.Close();  // its node is freed when the server sees the close
    bool admitted = false;
    for (int tries = 0; tries < 20 && !admitted; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        TcpClient d;
        ASSERT_TRUE(d.Connect(port, 2000));
        admitted = d.ReadUntil(kProbes, 1000);
    }
    EXPECT_TRUE(admitted);
}

// More than max_connects in one clock minute bans the address for autoban_minutes.
TEST(ConnectionsE2e, ConnectionFloodBansTheAddress) {
    int port = FreeTcpPort();
    Board board({{"telnet_port", port}},
                "[security]\r\nallow = 10.9.9.9\r\nmax_per_address = 0\r\nmax_connects = 3\r\n"
                "autoban_minutes = 7\r\n");
    ASSERT_TRUE(board.up) << board.Log();
    // Keep the four connections inside one clock minute.
    int64_t second = NowSeconds() % 60;
    if (second > 50) std::this_thread::sleep_for(std::chrono::seconds(61 - second));

    TcpClient callers[3];
    for (auto& caller : callers) {
        ASSERT_TRUE(caller.Connect(port, 2000));
        ASSERT_TRUE(caller.ReadUntil(kProbes, 3000));
    }
    TcpClient fourth;
    ASSERT_TRUE(fourth.Connect(port, 2000));
    EXPECT_TRUE(fourth.WaitForClose(3000));
    EXPECT_EQ(fourth.received,
              "Sorry, connections from 127.0.0.1 are not allowed (too many connections).\r\n");
    EXPECT_TRUE(
        board.LogHas("banned 127.0.0.1 for 7 minutes: too many connections (4 in a "
                     "minute)"));
    EXPECT_TRUE(board.LogHas("turned away 127.0.0.1: too many connections"));
    EXPECT_EQ(board.SqlText("SELECT (until - made) || ' ' || reason FROM bans WHERE ip = "
                            "'127.0.0.1'"),
              "420 too many connections (4 in a minute)");

    // From now on the ban itself refuses, with its reason.
    TcpClient fifth;
    ASSERT_TRUE(fifth.Connect(port, 2000));
    EXPECT_TRUE(fifth.WaitForClose(3000));
    EXPECT_EQ(fifth.received,
              "Sorry, connections from 127.0.0.1 are not allowed (too many connections (4 in "
              "a minute)).\r\n");
}

// The server says it is up, keeps serving, and ends with 0 on SIGTERM, callers or not.
TEST(ConnectionsE2e, ServerIsUpAndStopsWithZeroOnSigterm) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    int port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"telnet_port", port}});
    ServerProcess server = StartServer(dir.path);
    ASSERT_TRUE(
        WaitForLogLine(dir.path, "listening: telnet on port " + std::to_string(port), 15000));
    ASSERT_TRUE(WaitForLogLine(dir.path, kBoard + " is up: 32 nodes", 5000));
    TcpClient client;
    ASSERT_TRUE(client.Connect(port, 2000));
    ASSERT_TRUE(client.ReadUntil(kProbes, 3000));
    EXPECT_EQ(WaitForExit(server, 300), -1) << "still running";
    EXPECT_EQ(StopServer(server), 0);
    EXPECT_TRUE(client.WaitForClose(3000)) << "the exit ends every connection";
}

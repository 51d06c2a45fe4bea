// The line framework: lines and data blocks out of received chunks, the output queue and its
// hold on further commands, dot-stuffing, greetings and the idle rules over a real socket.
#include "services/line_sessions.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/database.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "services/line_relay.h"
#include "support/temp_db.h"
#include "terminal/listeners.h"

namespace {

// Filled by the two handlers below and read by the tests. SetUp empties both, and a test that
// loops over cases must clear Heard itself.
std::vector<std::string> Heard;
std::vector<std::string> Quits;

// Notes each line as the framework hands it over, already without its line end. QUIT sets closing,
// to show that nothing after it is delivered, and HELP queues a long reply, to fill the output
// queue.
void Record(LineSession& s, const std::string& line) {
    Heard.push_back(line);
    if (line == "QUIT") s.closing = 1;
    if (line == "HELP") QueueReplyLine(s, std::string(100, 'h'));
}

void RecordQuit(LineSession&, const std::string& reason) {
    Quits.push_back(reason);
}

// The recorders take the IRC handler slots, so a session with the IRC protocol shows the bare
// framework at work. The other protocols keep their own handlers; the SMTP test needs the database
// for its mail.
class LineFramework : public ::testing::Test {
  protected:
    TempDb temp;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        ResetLineSessions();
        Heard.clear();
        Quits.clear();
        IrcLineHandler = Record;
        IrcQuitHandler = RecordQuit;
    }
    void TearDown() override {
        ResetLineSessions();
        ResetSocketLayer();
        IrcLineHandler = nullptr;
        IrcQuitHandler = nullptr;
        SetTestTickMs(-1);
    }
    // A session on a connection id the socket layer doesn't know: its output stays queued.
    LineSession& Fake(int64_t protocol, Connection id = 77) {
        OpenLineSession(id, protocol, "192.0.2.1", 0);
        LineSession& s = LineSessions[id];
        // Drops the greeting, so that outBuf holds only what the test itself brings about.
        s.outBuf.clear();
        return s;
    }
    void Feed(Connection id, const std::string& bytes) {
        LineSessionInput(id, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
};

int ConnectLoopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Collects what the server sends until the time is up or the peer closes. A connection that stays
// open and quiet therefore costs the full time.
std::string ReadAll(int fd, int ms) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) {
            // Both ends live on this thread, so the socket layer gets its turn here. The event is
            // thrown away, which is why every connection must be accepted before ReadAll is
            // called.
            NextSocketEvent();
            continue;
        }
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

}  // namespace

TEST_F(LineFramework, ChunksBecomeLinesInOrder) {
    // Only one CR before the LF is removed, so "two crs\r\r\n" keeps the other. A line end may be
    // split over chunks: "spl", "it\r", "\nnext" gives "split", and "next" waits for its own end.
    // A byte that isn't UTF-8 becomes the replacement character, and a NUL cuts off the rest of
    // its line; that case passes its length, 9, because a plain literal would stop at the NUL.
    const struct {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    } cases[] = {
        {{"ONE\r\nTWO\r\n"}, {"ONE", "TWO"}},
        {{"bare\nlf\n"}, {"bare", "lf"}},
        {{"two crs\r\r\n"}, {"two crs\r"}},
        {{"spl", "it\r", "\nnext"}, {"split"}},
        {{"bad \xFF byte\n"}, {"bad \xEF\xBF\xBD byte"}},
        {{std::string("cut\0here\n", 9)}, {"cut"}},
        {{"QUIT\nNEVER\n"}, {"QUIT"}},  // the first set closing
    };
    Connection id = 100;
    for (const auto& c : cases) {
        Heard.clear();
        // A new id for each case, since an unfinished "next" or a closing session would spoil the
        // one after it.
        Fake(kLineProtocolIrc, ++id);
        for (const auto& chunk : c.chunks) Feed(id, chunk);
        EXPECT_EQ(Heard, c.lines) << c.chunks[0];
    }
}

TEST_F(LineFramework, ALineWithoutItsEndWaitsUpToItsLimit) {
    LineSession& s = Fake(kLineProtocolIrc);
    // Exactly kMaxLineBytes without a line end is still allowed to wait. One byte more gets the
    // error and closes the session, and the handler never sees any of it.
    Feed(77, std::string(kMaxLineBytes, 'x'));
    EXPECT_EQ(s.closing, 0);
    EXPECT_EQ(s.outBuf, "");
    Feed(77, "x");
    EXPECT_EQ(s.closing, 1);
    EXPECT_EQ(s.outBuf, "500 Line too long\r\n");
    EXPECT_TRUE(Heard.empty());
}

TEST_F(LineFramework, DataBlocksAreUnstuffedAndBounded) {
    ASSERT_TRUE(ExecSql("INSERT INTO users(id, handle, pass, level) VALUES(5, 'Ann', '', 50)"));
    LineSession& s = Fake(kLineProtocolSmtp);
    // Sets the login by hand, and deliver sets the recipient before each DATA, so the test goes
    // straight to the block without the commands that normally come first.
    s.userId = 5;
    s.handle = "Ann";
    s.level = 50;
    auto deliver = [&](const std::string& data) {
        s.recipients = {"u:5"};
        s.outBuf.clear();
        Feed(77, "DATA\r\n");
        Feed(77, data);
        Feed(77, ".\r\n");
        // Lines beyond a pass's budget wait for the pump.
        for (int i = 0; i < 1000 && !s.inBuf.empty(); ++i) PumpLineSessions();
        return s.outBuf;
    };
    // The dot added for sending is taken off again: "..two" is stored as ".two" and ".one" as
    // "one". Line ends are stored as a bare LF, and the Subject header isn't part of the body.
    deliver("Subject: dots\r\n\r\n..two\r\n.one\r\nplain\r\n");
    EXPECT_EQ(QueryText("SELECT body FROM mail ORDER BY id DESC LIMIT 1"), ".two\none\nplain\n");

    // Lines of 998 bytes + CR LF; the last line fills the block to exactly its limit.
    const std::string head = "Subject: big\r\n\r\n";
    std::string exact = head;
    while (exact.size() + 1000 <= static_cast<size_t>(kMaxBlockBytes))
        exact += std::string(998, 'a') + "\r\n";
    // Fills what is left, less 2 bytes for the CR LF. The loop above stops with under 1000 bytes
    // to go; a limit that left fewer than 2 would make this count wrap around.
    exact += std::string(kMaxBlockBytes - exact.size() - 2, 'b') + "\r\n";
    ASSERT_EQ(exact.size(), static_cast<size_t>(kMaxBlockBytes));
    EXPECT_EQ(deliver(exact),
              "354 Send the message; end it with a line holding only .\r\n"
              "250 2.0.0 Delivered\r\n");
    std::string over = exact;
    // One more byte in the body puts the block a single byte over. The lines that follow must be
    // swallowed up to the lone dot: had "later line" been taken for a command, a further reply
    // would show up.
    over.insert(head.size(), "c");
    EXPECT_EQ(deliver(over + "later line\r\n"),
              "354 Send the message; end it with a line holding only .\r\n"
              "552 5.3.4 That's too big\r\n");
    // After the refusal the session is back to taking commands, with its block count at zero.
    EXPECT_EQ(s.sessionStep, 0);
    EXPECT_EQ(s.blockLen, 0);
}

// Bare LF and CR LF both go out as CR LF, a line starting with a dot gets one more, and a last
// line without an end is given one. Empty text still sends one empty line. The lone dot that ends
// a block is not added here.
TEST_F(LineFramework, DotStuffing) {
    const struct {
        const char *text, *sent;
    } cases[] = {
        {"", "\r\n"},
        {"a\r\nb\n", "a\r\nb\r\n"},
        {".hidden\n..two\nend", "..hidden\r\n...two\r\nend\r\n"},
        {"x\n\n", "x\r\n\r\n"},
    };
    for (const auto& c : cases) {
        LineSession s;
        SendDotStuffedText(s, c.text);
        EXPECT_EQ(s.outBuf, c.sent) << c.text;
    }
}

TEST_F(LineFramework, UnsentOutputHoldsFurtherCommands) {
    LineSession& s = Fake(kLineProtocolIrc);
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "HELP\r\n";
    Feed(77, many);
    const size_t first = Heard.size();
    EXPECT_LT(first, 20000u);
    // The queue may run over its limit by the reply that crossed it, 100 letters and a line end,
    // which the extra 200 bytes cover. The commands not yet run are held, not lost: the pump takes
    // them up once the output is gone.
    EXPECT_LE(s.outBuf.size(), static_cast<size_t>(kLineOutputBacklog) + 200);
    EXPECT_EQ(s.closing, 0);
    s.outBuf.clear();  // as if the client read it all
    PumpLineSessions();
    EXPECT_GT(Heard.size(), first);

    // Input that keeps coming while nothing is read ends the session.
    LineSession& t = Fake(kLineProtocolIrc, 78);
    Feed(78, many);
    for (int i = 0; i < 1000 && t.outBuf.size() <= static_cast<size_t>(kLineOutputBacklog); ++i)
        PumpLineSessions();  // lines put off by a pass's budget
    std::string more(kLineOutputBacklog + kMaxLineBytes, 'x');
    // Makes every sixth byte a line end, so the session closes for the amount of input held and
    // not for a line that is too long.
    for (size_t i = 5; i < more.size(); i += 6) more[i] = '\n';
    Feed(78, more);
    EXPECT_EQ(t.closing, 1);
    EXPECT_TRUE(t.inBuf.empty());
}

TEST_F(LineFramework, GreetingsAndIdleRulesOverASocket) {
    BoardSettings.name = "Test BBS";
    const int port = ListenOnPort(kListenNntp, 0, "127.0.0.1", false);
    ASSERT_GT(port, 0);
    // Connects a real client, waits up to 300 times 5 ms for the accept, then opens the session by
    // hand with the protocol wanted, so one listener serves all three.
    auto open = [&](int64_t protocol) {
        const int fd = ConnectLoopback(port);
        EXPECT_GE(fd, 0);
        Connection c = 0;
        for (int i = 0; i < 300 && !c; ++i) {
            SocketEvent ev = NextSocketEvent();
            if (ev.kind == kSocketAccepted)
                c = ev.connection;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_NE(c, 0);
        OpenLineSession(c, protocol, "127.0.0.1", 0);
        return std::make_pair(fd, c);
    };
    // The clock is fixed before the sessions open, so every idle time below counts from 1,000,000
    // ms.
    SetTestTickMs(1000000);
    auto [nntp, nntpConn] = open(kLineProtocolNntp);
    auto [irc, ircConn] = open(kLineProtocolIrc);
    auto [ircReg, ircRegConn] = open(kLineProtocolIrc);
    LineSessions[ircRegConn].ircRegistered = 1;
    EXPECT_EQ(ReadAll(nntp, 200).substr(0, 30), "200 Test BBS news server ready");
    EXPECT_EQ(ReadAll(irc, 200),
              ":localhost NOTICE * :*** Test BBS's teleconference, by IRC. Log in with PASS and "
              "your BBS handle as your nick.\r\n");
    ReadAll(ircReg, 100);

    // One millisecond past a minute ends only the IRC session that never registered. The
    // registered one is pinged after two minutes and, having sent nothing, dropped after four; the
    // news session lasts until ten.
    SetTestTickMs(1000000 + 60001);
    PumpLineSessions();
    EXPECT_EQ(ReadAll(irc, 200), "ERROR :Closing link (ping timeout)\r\n");
    EXPECT_EQ(LineSessions.count(ircConn), 0u);
    EXPECT_TRUE(Quits.empty());  // it never registered
    SetTestTickMs(1000000 + 120001);
    PumpLineSessions();  // queues the ping, which the next pass sends
    PumpLineSessions();
    EXPECT_EQ(ReadAll(ircReg, 200), "PING :localhost\r\n");
    SetTestTickMs(1000000 + 240001);
    PumpLineSessions();
    EXPECT_EQ(ReadAll(ircReg, 200), "ERROR :Closing link (ping timeout)\r\n");
    EXPECT_EQ(Quits, std::vector<std::string>{"Ping timeout"});
    EXPECT_EQ(LineSessions.count(nntpConn), 1u);
    SetTestTickMs(1000000 + 600001);
    PumpLineSessions();
    EXPECT_EQ(ReadAll(nntp, 200), "400 Idle too long, goodbye\r\n");
    EXPECT_TRUE(LineSessions.empty());
    close(nntp);
    close(irc);
    close(ircReg);
}

TEST_F(LineFramework, StartTlsRefusedWhereItCantRun) {
    TlsPortByProtocol[kLineProtocolNntp] = 5563;
    LineSession plain;
    plain.protocol = kLineProtocolNntp;
    EXPECT_TRUE(CanStartTls(plain));
    LineSession onTls = plain;
    onTls.tls = 1;
    LineSession relayed = plain;
    relayed.relayLeg = 9;
    LineSession irc = plain;
    irc.protocol = kLineProtocolIrc;
    LineSession pop = plain;
    pop.protocol = kLineProtocolPop3;  // its TLS listener didn't open
    // Each copy differs from the accepted session in a single field, so that field alone accounts
    // for its refusal.
    for (const LineSession* s : {&onTls, &relayed, &irc, &pop}) EXPECT_FALSE(CanStartTls(*s));
}

TEST_F(LineFramework, AHandOverGoesOnlyToItsOwnLeg) {
    SetTestTickMs(50000);
    StartTlsPending.push_back({kLineProtocolNntp, "203.0.113.9", 50000 - 30000, 4001});  // too old
    StartTlsPending.push_back({kLineProtocolPop3, "203.0.113.7", 50000, 4002});
    StartTlsPending.push_back({kLineProtocolNntp, "203.0.113.8", 50000, 4003});
    LineSession s;
    s.protocol = kLineProtocolNntp;
    s.peer = "127.0.0.1";
    s.connection = 12345;  // unknown to the socket layer: peer port 0 takes nothing
    // The call clears out entries that are too old even when it takes none; an age of exactly
    // 30,000 ms is already too old. The 4003 entry is fresh and of the right protocol, so only the
    // port keeps it from being taken.
    EXPECT_FALSE(TakeStartTlsHandOver(s));
    EXPECT_EQ(s.peer, "127.0.0.1");
    EXPECT_EQ(StartTlsPending.size(), 2u);  // the old one is gone
    s.peer = "198.51.100.1";                // not from the loopback: never a hand-over
    EXPECT_FALSE(TakeStartTlsHandOver(s));
}

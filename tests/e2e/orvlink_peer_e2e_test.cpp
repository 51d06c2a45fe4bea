// The board link against an independent peer: tests/e2e/orvlink_peer.py (python3's socket,
// json and hashlib, written from the protocol alone) links to a real board and talks to its
// telnet callers through the shared lobby, /tell, a visit and a file it serves badly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "federation/orvlink_json.h"
#include "platform/crypto.h"
#include "support/e2e_caller.h"

namespace {

const std::string kSecret = "the-network-secret-1";

// The python peer as a child: commands on its stdin, what it saw in a file.
struct Peer {
    pid_t pid = -1;
    int in = -1;
    std::string outPath;
    size_t mark = 0;  // in the output: what WaitFor has passed already

    bool Start(int port, const std::string& folder) {
        outPath = folder + "/peer.txt";
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(fds[0], 0);
            close(fds[0]);
            close(fds[1]);
            const std::string script = std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/orvlink_peer.py";
            // The full path as argv[0] too: a python named without one finds its prefix (and its
            // modules) through PATH, which may lead to another install.
            execl("/usr/bin/python3", "/usr/bin/python3", script.c_str(),
                  std::to_string(port).c_str(), kSecret.c_str(), "Peer", outPath.c_str(), nullptr);
            _exit(127);
        }
        close(fds[0]);
        in = fds[1];
        return pid > 0;
    }
    ~Peer() {
        if (in >= 0) close(in);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    void Do(const std::string& command) {
        const std::string line = command + "\n";
        ASSERT_EQ(write(in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    std::string Output() const { return ReadTextFile(outPath); }
    // Waits until the text shows after the mark; the mark moves past it.
    bool WaitFor(const std::string& text, int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            const std::string out = Output();
            const size_t at = out.find(text, mark);
            if (at != std::string::npos) {
                mark = at + text.size();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the peer never saw " << text << "; it has:\n" << Output().substr(mark);
        return false;
    }
    // Every line received of the kind, parsed, from the whole output.
    std::vector<LinkMessage> Received(const std::string& kind) const {
        std::vector<LinkMessage> out;
        for (const std::string& line : SplitOutput()) {
            if (line.rfind("recv ", 0) != 0) continue;
            LinkMessage m;
            if (ParseLinkMessage(line.substr(5), m) && m.Text("t") == kind) out.push_back(m);
        }
        return out;
    }
    std::vector<std::string> SplitOutput() const {
        std::vector<std::string> lines;
        std::string out = Output(), line;
        for (char c : out) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line.push_back(c);
            }
        }
        return lines;
    }
    void Link() {
        Do("connect");
        Do("hello");
        Do("auth");
        WaitFor("linked");
    }
};

struct PeerBoard {
    Board board;
    int linkPort = 0;
    bool Start() {
        linkPort = FreeTcpPort();
        return board.StartSeeded([](BoardDb& db) { db.User(20, "Cy", 50); },
                                 "[orvlink]\r\nsecret = " + kSecret + "\r\nname = Home\r\nport = " +
                                     std::to_string(linkPort) + "\r\n");
    }
};

std::string VinLines(const std::string& sid, const std::string& keys) {
    std::string lines;
    for (char c : keys)
        lines += (lines.empty() ? "" : "|") + std::string("{\"t\":\"vin\",\"sid\":\"") + sid +
                 "\",\"d\":\"" + Base64Encode(std::string(1, c)) + "\"}";
    return lines;
}

TEST(OrvlinkPeer, HandshakeRefusalsCloseTheLinkWithTheirWhy) {
    PeerBoard home;
    ASSERT_TRUE(home.Start());
    Peer peer;
    ASSERT_TRUE(peer.Start(home.linkPort, home.board.dir.path));
    peer.Do("connect");
    peer.Do("hello 0123456789abcde");  // 15 characters
    ASSERT_TRUE(peer.WaitFor("closed"));
    EXPECT_TRUE(
        WaitForLogLine(home.board.dir.path, "orvlink: link Peer closed (a bad hello)", 5000));

    peer.Do("connect");
    peer.Do("send {\"t\":\"ping\"}");
    ASSERT_TRUE(peer.WaitFor("closed"));
    EXPECT_TRUE(
        WaitForLogLine(home.board.dir.path, "orvlink: link closed (not authenticated)", 5000));

    peer.Link();
    EXPECT_TRUE(WaitForLogLine(home.board.dir.path, "orvlink: linked to Peer", 5000));
    peer.Do("long 65536");
    ASSERT_TRUE(peer.WaitFor("closed"));
    EXPECT_TRUE(
        WaitForLogLine(home.board.dir.path, "orvlink: link Peer closed (a line too long)", 5000));
}

TEST(OrvlinkPeer, LobbyTellsAndFilesBetweenThePeerAndTelnetCallers) {
    PeerBoard home;
    ASSERT_TRUE(home.Start());
    Peer peer;
    ASSERT_TRUE(peer.Start(home.linkPort, home.board.dir.path));
    peer.Link();
    ASSERT_TRUE(peer.WaitFor("\"t\":\"info\""));
    // What the peer shares, for the file asked of it further on.
    peer.Do(
        R"(event info "sysop":"Bo","location":"Far","host":"","telnet":0,"web":0,"users":1,"calls":2,"online":1,"version":"1","games":"","files":"bad.bin|40000|broken\n")");

    Caller ann;
    ann.withoutCr = true;
    ASSERT_TRUE(ann.Connect(home.board.port, Probes::kXterm));
    ASSERT_TRUE(ann.Join("Ann"));
    ASSERT_TRUE(ann.Answer("C", "[#lobby]"));

    // The same event twice is shown once (and relayed once: there is no other link here).
    const std::string chat =
        R"({"t":"chat","id":"fixed-id-1","bbs":"Peer","room":"lobby","from":"bob","text":"hello from afar","me":0})";
    peer.Do("send " + chat);
    peer.Do("send " + chat);
    ASSERT_TRUE(ann.WaitFor("<bob@Peer> hello from afar"));
    // A line with a clear code and an OSC string clears nothing and sets no title.
    ann.Drop();
    peer.Do(
        R"(event chat "room":"lobby","from":"bob","text":"|CL\u001b]2;owned\u0007 tail","me":0)");
    ASSERT_TRUE(ann.WaitFor("tail"));
    EXPECT_EQ(CountOf(ann.Screen(), "hello from afar"), 0);
    EXPECT_EQ(ann.client.received.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(ann.client.received.find("\x1b]2;"), std::string::npos);

    ASSERT_TRUE(ann.Type("hi back\r"));
    ASSERT_TRUE(peer.WaitFor(R"("from":"Ann","text":"hi back","me":0)"));
    ASSERT_TRUE(ann.Type("/tell bob@Peer psst\r"));
    ASSERT_TRUE(peer.WaitFor(R"("t":"tell")"));
    const auto tells = peer.Received("tell");
    ASSERT_EQ(tells.size(), 1u);
    EXPECT_EQ(tells[0].Text("to"), "bob@Peer");
    EXPECT_EQ(tells[0].Text("text"), "psst");

    // A tell for a caller who is off becomes mail.
    peer.Do(R"(event tell "from":"bob","to":"cy@home","text":"call me")");
    peer.Do("send {\"t\":\"ping\"}");
    ASSERT_TRUE(peer.WaitFor("done send"));
    {
        BoardDb db(home.board.dir.path);
        for (int i = 0; i < 100 && db.Int("SELECT COUNT(*) FROM mail WHERE touser = 20") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(db.Text("SELECT subject FROM mail WHERE touser = 20"), "A word from bob@Peer");
    }

    // A file served badly: out of order, an "of" of 1000, more bytes than its size.
    ASSERT_TRUE(ann.Type("/q\r"));
    ASSERT_TRUE(ann.Answer("@", "[Q]uit"));
    ASSERT_NE(ann.Screen().find("Peer"), std::string::npos) << ann.Screen();
    ASSERT_TRUE(ann.Answer("F", "Whose files"));
    ASSERT_TRUE(ann.Answer("1\r", "Ask for which"));
    ASSERT_TRUE(ann.Answer("1\r", "Asked Peer for bad.bin."));
    ASSERT_TRUE(peer.WaitFor(R"("t":"freq")"));
    const std::string piece = Base64Encode(std::string(30000, 'p'));
    auto fdata = [&](int n, int of, int size, const std::string& d) {
        return "event fdata \"to\":\"Home\",\"name\":\"bad.bin\",\"n\":" + std::to_string(n) +
               ",\"of\":" + std::to_string(of) + ",\"size\":" + std::to_string(size) + ",\"d\":\"" +
               d + "\"";
    };
    peer.Do(fdata(2, 2, 40000, piece));     // out of order: the file is over, incomplete
    peer.Do(fdata(1, 1000, 40000, piece));  // of 1000
    peer.Do(fdata(1, 2, 40000, piece));     // taken ... but the request ended already
    ASSERT_TRUE(
        WaitForLogLine(home.board.dir.path, "orvlink: bad.bin from Peer came incomplete", 5000));
    peer.Do("send {\"t\":\"ping\"}");
    ASSERT_TRUE(peer.WaitFor("done send"));
    // Asked again: the first piece, then one that passes the size.
    ann.Drop();
    ASSERT_TRUE(ann.Type(" "));
    ASSERT_TRUE(ann.Answer("F", "Whose files"));
    ASSERT_TRUE(ann.Answer("1\r", "Ask for which"));
    ASSERT_TRUE(ann.Answer("1\r", "Asked Peer for bad.bin."));
    peer.Do(fdata(1, 2, 40000, piece));
    peer.Do(fdata(2, 2, 40000, piece));
    EXPECT_TRUE(WaitForLogCount(home.board.dir.path, "orvlink: bad.bin from Peer came incomplete",
                                2, 5000));
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(home.board.dir.path)) {
        const std::string path = entry.path().string();
        EXPECT_EQ(path.find("bad.bin"), std::string::npos) << path;
        if (entry.path().extension() == ".part") {
            EXPECT_NE(path.find("/data/orvlink-in/"), std::string::npos) << path;
        }
    }
    EXPECT_FALSE(fs::exists(home.board.dir.path + "/files/orvlink"));
}

TEST(OrvlinkPeer, VisitorNamesReachWhosOnlineAndTheUsersRowCleaned) {
    PeerBoard home;
    ASSERT_TRUE(home.Start());
    Peer peer;
    ASSERT_TRUE(peer.Start(home.linkPort, home.board.dir.path));
    peer.Link();
    Caller ann;
    ann.withoutCr = true;
    ASSERT_TRUE(ann.Connect(home.board.port, Probes::kXterm));
    ASSERT_TRUE(ann.Join("Ann"));

    struct Case {
        std::string who;     // as the peer sends it, JSON escapes and all
        std::string stored;  // users.handle of the visitor
    } cases[] = {
        {R"(v\u001b]2;owned\u0007\u001b[2J)", "v@Peer"},  // a title string and a screen clear
        {R"(w\u001b[2Jx\u001b[31my)", "wxy@Peer"},        // a clear between letters, a colour
        {"x|CLz", "x|CLz@Peer"},                          // a clear code, shown as written
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string sid = "n" + std::to_string(++n);
        peer.Do(
            R"(send {"t":"visit","sid":")" + sid + R"(","who":")" + c.who +
            R"(","game":"H","cols":80,"rows":24,"cs":0,"ansi":1,"tm":0,"depth":0,"colour":1,"hot":1})");
        ASSERT_TRUE(
            WaitForLogLine(home.board.dir.path, c.stored + " visiting Hangman over Orvlink", 5000));
        ASSERT_TRUE(ann.Answer("W", "Who's online"));
        ann.Rest(300);
        const std::string& bytes = ann.client.received;
        EXPECT_NE(ann.Screen().find(c.stored), std::string::npos) << ann.Screen();
        // The pager's own clear, and nothing the name brought.
        EXPECT_EQ(CountOf(bytes, "\x1b[2J"), 1) << bytes;
        EXPECT_EQ(bytes.find("\x1b]"), std::string::npos);
        EXPECT_EQ(bytes.find("owned"), std::string::npos);
        ASSERT_TRUE(ann.Answer("Q", "on most screens shows what its keys do"));
        peer.Do(R"(send {"t":"vend","sid":")" + sid + R"(","why":"back"})");
        ASSERT_TRUE(WaitForLogLine(home.board.dir.path, c.stored + " left after", 5000));
    }
    std::vector<std::vector<std::string>> want;
    for (const Case& c : cases) want.push_back({c.stored});
    EXPECT_EQ(
        QueryBoardDb(home.board.dir.path, "SELECT handle FROM users WHERE net = 1 ORDER BY id"),
        want);
}

TEST(OrvlinkPeer, AVisitorNeverGetsPastItsGame) {
    PeerBoard home;
    ASSERT_TRUE(home.Start());
    Peer peer;
    ASSERT_TRUE(peer.Start(home.linkPort, home.board.dir.path));
    peer.Link();
    peer.Do(
        R"(send {"t":"visit","sid":"v1","who":"bob","game":"H","cols":80,"rows":24,"cs":0,"ansi":1,"tm":0,"depth":0,"colour":1,"hot":1})");
    ASSERT_TRUE(peer.WaitFor(R"("t":"vout","sid":"v1")"));
    EXPECT_TRUE(
        WaitForLogLine(home.board.dir.path, "bob@Peer visiting Hangman over Orvlink", 5000));
    // One write: the key that leaves the game (Enter gives up), then the games menu's and main
    // menu's keys.
    peer.Do("sendmany " + VinLines("v1", "\rD\rG\r\rW"));
    ASSERT_TRUE(peer.WaitFor(R"("t":"vend","sid":"v1","why":"you left the game")"));
    peer.Do("send {\"t\":\"ping\"}");
    ASSERT_TRUE(peer.WaitFor("done send"));
    std::string out;
    for (const LinkMessage& m : peer.Received("vout")) {
        std::string bytes;
        ASSERT_TRUE(Base64Decode(m.Text("d"), bytes));
        out += bytes;
    }
    const std::string seen = VisibleText(out);
    EXPECT_NE(seen.find("A letter, or the whole word"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Doors & games"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Who's online"), std::string::npos) << seen;
    EXPECT_EQ(peer.Received("vend").size(), 1u);
}

}  // namespace

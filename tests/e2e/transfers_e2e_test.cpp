// Downloads and uploads through the real binary on its raw-TCP port, with lrzsz's programs as
// the caller's side: the socket becomes their standard input and output once the board says
// to start. Files must arrive byte for byte, with the board's messages, FILES.BBS line and
// counters after them; an area with level = 50 is hidden from a level-20 caller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <tuple>

#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 255);
    return s;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs the program in the folder with the socket as its stdin and stdout; its exit code.
int RunOnSocket(int fd, const std::string& folder, const std::vector<std::string>& argv) {
    const int flags = fcntl(fd, F_GETFL);
    pid_t pid = fork();
    if (pid == 0) {
        // The harness reads with time-outs on a non-blocking socket; lrzsz wants blocking reads.
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        dup2(fd, 0);
        dup2(fd, 1);
        int null = ::open((folder + "/peer.err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (null >= 0) dup2(null, 2);
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        alarm(60);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    fcntl(fd, F_SETFL, flags);  // the flags are shared with the child's copy
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// tests/e2e/telnet_relay.py in front of the board's telnet port, on a listening socket of its
// own (so a caller connects without a race); ended with the test.
struct TelnetRelay {
    pid_t pid = -1;
    int port = 0;
    bool Start(int boardPort, const std::string& mode) {
        // Left inheritable: the relay is given its number.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(fd, 1) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return false;
        port = ntohs(addr.sin_port);
        pid = fork();
        if (pid == 0) {
            const std::string script = std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/telnet_relay.py";
            const std::string board = std::to_string(boardPort), listening = std::to_string(fd);
            // The full path as argv[0] too: a python named without one finds its prefix (and its
            // modules) through PATH, which may lead to another install.
            execl("/usr/bin/python3", "/usr/bin/python3", script.c_str(), board.c_str(),
                  listening.c_str(), mode.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fd);
        return pid > 0;
    }
    ~TelnetRelay() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

class TransfersE2e : public ::testing::Test {
  protected:
    TempFolder dir, peer;
    int telnet = FreeTcpPort(), raw = FreeTcpPort();
    ServerProcess server;
    const std::string data = RandomBytes(70000, 7);

    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        std::filesystem::create_directories(dir.path + "/files/General");
        std::filesystem::create_directories(dir.path + "/files/Members");
        WriteFile(dir.path + "/files/Members/area.txt", "For members\r\nlevel = 50\r\n");
        WriteFile(dir.path + "/files/General/data.bin", data);
        WriteMinimalIni(dir.path, {{"telnet_port", telnet}, {"raw_port", raw}});
        server = StartServer(dir.path);
        ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    }
    void TearDown() override { StopServer(server); }

    // A caller on the raw port who joined (the first is the sysop) and is at the main menu.
    void JoinRaw(Caller& c, const std::string& handle) {
        ASSERT_TRUE(c.Connect(raw, Probes::kCursorEnter));
        ASSERT_TRUE(c.Join(handle));
    }
    void OpenGeneral(Caller& c) {
        ASSERT_TRUE(c.Answer("F", "Area number, Enter to go back: "));
        ASSERT_NE(c.Screen().find("General"), std::string::npos);
        ASSERT_TRUE(c.Answer("1\r", "Enter to go back: "));
    }
    std::string Peer(const std::string& name) {
        std::string s;
        std::ifstream in(peer.path + "/" + name, std::ios::binary);
        s.assign(std::istreambuf_iterator<char>(in), {});
        return s;
    }
};

TEST_F(TransfersE2e, DownloadsByEveryProtocol) {
    Caller c;
    JoinRaw(c, "Ann");
    OpenGeneral(c);
    struct Case {
        std::string key;
        std::vector<std::string> argv;
        std::string name;
        bool padded;  // XMODEM has no size: the last block's padding arrives too
    } const cases[] = {
        {"K", {"rx", "-c", "k.bin"}, "k.bin", true},
        {"X", {"rx", "x.bin"}, "x.bin", true},
        {"Y", {"rb"}, "data.bin", false},
        {"Z", {"rz", "-y"}, "data.bin", false},
    };
    int sent = 0;
    for (const Case& k : cases) {
        ASSERT_TRUE(c.Answer("1\r", "neither "));
        ASSERT_TRUE(c.Answer(k.key, "cancel.)"));
        EXPECT_EQ(RunOnSocket(c.client.fd, peer.path, k.argv), 0)
            << k.key << ReadTextFile(peer.path + "/peer.err")
            << ReadTextFile(dir.path + "/data/orvik.log");
        // The receiver may read the board's closing lines itself before it exits.
        ASSERT_TRUE(WaitForLogCount(dir.path, "Ann: Sent data.bin (68.4K).", ++sent, 5000))
            << k.key;
        std::string got = Peer(k.name);
        if (k.padded) {
            ASSERT_GE(got.size(), data.size()) << k.key;
            EXPECT_EQ(got.substr(data.size()).find_first_not_of('\x1a'), std::string::npos);
            got.resize(data.size());
        }
        EXPECT_TRUE(got == data) << k.key;
        ASSERT_TRUE(c.Answer(" ", "Enter to go back: "));
        EXPECT_NE(c.Screen().find("data.bin"), std::string::npos);
    }
    EXPECT_TRUE(WaitForLogLine(dir.path, "Ann: Sent data.bin (68.4K).", 2000));
    StopServer(server);
    BoardDb db(dir.path);
    EXPECT_EQ(db.Int("SELECT downloads FROM users WHERE handle = 'Ann'"), 4);
    EXPECT_EQ(db.Int("SELECT value FROM stats WHERE key = 'downloads'"), 4);
}

// rz -r on a half-received copy asks for the rest with ZRPOS and ends with the whole file; five
// CAN bytes from the caller's side stop a download with no counter moved.
TEST_F(TransfersE2e, ZmodemResumesAndCancels) {
    Caller c;
    JoinRaw(c, "Ann");
    OpenGeneral(c);
    WriteFile(peer.path + "/data.bin", data.substr(0, 30000));
    ASSERT_TRUE(c.Answer("1\r", "neither "));
    ASSERT_TRUE(c.Answer("Z", "cancel.)"));
    EXPECT_EQ(RunOnSocket(c.client.fd, peer.path, {"rz", "-r"}), 0);
    ASSERT_TRUE(WaitForLogLine(dir.path, "Ann: Sent data.bin (68.4K).", 5000));
    EXPECT_TRUE(Peer("data.bin") == data);
    ASSERT_TRUE(c.Answer(" ", "Enter to go back: "));

    ASSERT_TRUE(c.Answer("1\r", "neither "));
    ASSERT_TRUE(c.Answer("Z", "cancel.)"));
    ASSERT_TRUE(c.Type(std::string(5, '\x18')));
    ASSERT_TRUE(WaitForLogLine(dir.path, "Ann: The transfer was cancelled.", 5000));
    ASSERT_TRUE(c.Answer(" ", "Enter to go back: "));
    StopServer(server);
    BoardDb db(dir.path);
    EXPECT_EQ(db.Int("SELECT downloads FROM users WHERE handle = 'Ann'"), 1);
}

TEST_F(TransfersE2e, UploadsByEveryProtocolReachTheAreaAndTheOthers) {
    Caller ann, bob;
    JoinRaw(ann, "Ann");
    JoinRaw(bob, "Bob");
    struct Case {
        std::string key, name;
        std::vector<std::string> argv;
    } const cases[] = {
        {"Z", "zup.bin", {"sz", "src.bin"}},
        {"Y", "yup.bin", {"sb", "src.bin"}},
        {"X", "xup.bin", {"sx", "src.bin"}},
        {"X", "kup.bin", {"sx", "-k", "src.bin"}},
    };
    WriteFile(peer.path + "/src.bin", data);
    OpenGeneral(ann);
    int n = 0;
    for (const Case& k : cases) {
        ASSERT_TRUE(ann.Answer("U\r", "Name for the file (letters, digits, . - _): "));
        ASSERT_TRUE(ann.Answer(k.name + "\r", "Describe it: "));
        ASSERT_TRUE(ann.Answer("Random bytes\r", "(Z, Y or X; Q to stop) "));
        ASSERT_TRUE(ann.Answer(k.key, "cancel.)"));
        EXPECT_EQ(RunOnSocket(ann.client.fd, peer.path, k.argv), 0) << k.name;
        // The sender may read the board's closing lines itself before it exits: the log has them.
        ASSERT_TRUE(WaitForLogLine(dir.path, "Ann: Received " + k.name + " (68.4K). Thanks!", 5000))
            << k.name << ReadTextFile(dir.path + "/data/orvik.log");
        ++n;
        std::string stored = ReadTextFile(dir.path + "/files/General/" + k.name);
        EXPECT_TRUE(stored == data) << k.name << " " << stored.size();
        EXPECT_TRUE(bob.WaitFor("** Ann uploaded " + k.name + " **", 5000));
        ASSERT_TRUE(ann.Answer(" ", "Enter to go back: "));
    }
    std::string list = ReadTextFile(dir.path + "/files/General/FILES.BBS");
    EXPECT_NE(list.find("yup.bin       Random bytes [Ann]\r\n"), std::string::npos) << list;
    EXPECT_NE(list.find("kup.bin       Random bytes [Ann]\r\n"), std::string::npos) << list;
    StopServer(server);
    BoardDb db(dir.path);
    EXPECT_EQ(db.Int("SELECT uploads FROM users WHERE handle = 'Ann'"), n);
    EXPECT_EQ(db.Int("SELECT value FROM stats WHERE key = 'uploads'"), n);
}

TEST_F(TransfersE2e, AreaLevelHidesAnAreaFromALowerCaller) {
    Caller sysop, low;
    JoinRaw(sysop, "Boss");
    JoinRaw(low, "Low");
    ASSERT_TRUE(sysop.Answer("F", "Area number, Enter to go back: "));
    EXPECT_NE(sysop.Screen().find("Members"), std::string::npos);
    ASSERT_TRUE(low.Answer("F", "Area number, Enter to go back: "));
    EXPECT_EQ(low.Screen().find("Members"), std::string::npos) << low.Screen();
    EXPECT_NE(low.Screen().find("General"), std::string::npos);
}

// ZMODEM both ways over the telnet port through a client that doubles 255, once with BINARY
// agreed and once speaking CR NUL: files of 0xFF bytes and of random bytes (with CR NUL, CR LF
// and 255 pairs in them) arrive byte for byte either way.
TEST_F(TransfersE2e, ZmodemOverTelnetWithAndWithoutBinary) {
    const std::string ff(40000, '\xff');
    const std::string mixed = data + std::string("\r\0\r\n\xff\xff\r\r\0\x18\x11\r", 13) + data;
    WriteFile(dir.path + "/files/General/ff.bin", ff);
    WriteFile(dir.path + "/files/General/mixed.bin", mixed);
    WriteFile(peer.path + "/ff.src", ff);
    WriteFile(peer.path + "/mixed.src", mixed);
    struct Mode {
        std::string mode, handle;
    } const modes[] = {{"binary", "Ann"}, {"crnul", "Bob"}};
    for (const Mode& m : modes) {
        TelnetRelay relay;
        ASSERT_TRUE(relay.Start(telnet, m.mode));
        Caller c;
        c.name = m.mode;
        ASSERT_TRUE(c.Connect(relay.port, Probes::kCursorEnter));
        ASSERT_TRUE(c.Join(m.handle));
        OpenGeneral(c);
        // The list: data.bin, ff.bin, mixed.bin.
        for (const auto& [number, name, bytes] :
             {std::tuple{"2", "ff.bin", &ff}, std::tuple{"3", "mixed.bin", &mixed}}) {
            std::filesystem::remove(peer.path + "/" + name);
            ASSERT_TRUE(c.Answer(std::string(number) + "\r", "neither "));
            ASSERT_TRUE(c.Answer("Z", "cancel.)"));
            EXPECT_EQ(RunOnSocket(c.client.fd, peer.path, {"rz", "-y"}), 0)
                << m.mode << " " << name << ReadTextFile(peer.path + "/peer.err");
            ASSERT_TRUE(WaitForLogLine(dir.path, m.handle + ": Sent " + name + " (", 5000))
                << m.mode << " " << name << ReadTextFile(dir.path + "/data/orvik.log")
                << ReadTextFile(peer.path + "/peer.err");
            EXPECT_TRUE(Peer(name) == *bytes) << m.mode << " " << name << " " << Peer(name).size();
            ASSERT_TRUE(c.Answer(" ", "Enter to go back: "));
        }
        for (const std::string source : {"ff", "mixed"}) {
            const std::string name = "up_" + m.mode + "_" + source + ".bin";  // listed last
            ASSERT_TRUE(c.Answer("U\r", "Name for the file (letters, digits, . - _): "));
            ASSERT_TRUE(c.Answer(name + "\r", "Describe it: "));
            ASSERT_TRUE(c.Answer("Bytes\r", "(Z, Y or X; Q to stop) "));
            ASSERT_TRUE(c.Answer("Z", "cancel.)"));
            EXPECT_EQ(RunOnSocket(c.client.fd, peer.path, {"sz", source + ".src"}), 0) << name;
            ASSERT_TRUE(WaitForLogLine(dir.path, m.handle + ": Received " + name + " (", 5000))
                << name << ReadTextFile(dir.path + "/data/orvik.log");
            const std::string stored = ReadTextFile(dir.path + "/files/General/" + name);
            EXPECT_TRUE(stored == Peer(source + ".src")) << name << " " << stored.size();
            ASSERT_TRUE(c.Answer(" ", "Enter to go back: "));
        }
    }
}

// From outside: two CAN bytes in the middle of an XMODEM download and five in the middle of a
// ZMODEM upload stop the transfer with its message; an upload past 64 MiB gets CAN x 3 and its
// message. Nothing is stored and no counter moves.
TEST_F(TransfersE2e, CancelsAndTheSizeLimitStoreNothing) {
    Caller c;
    JoinRaw(c, "Ann");
    OpenGeneral(c);
    ASSERT_TRUE(c.Answer("1\r", "neither "));
    ASSERT_TRUE(c.Answer("X", "cancel.)"));
    c.client.received.clear();
    ASSERT_TRUE(c.client.Send("C"));
    ASSERT_TRUE(c.client.ReadUntil(std::string(1, '\x01'), 5000));  // the first block
    ASSERT_TRUE(c.client.Send(std::string(1, '\x06') + "\x18\x18"));
    ASSERT_TRUE(WaitForLogLine(dir.path, "Ann: The download was cancelled.", 5000));
    ASSERT_TRUE(c.Answer(" ", "Enter to go back: ", 8000));

    // A ZMODEM upload cut by five CANs once data flows: lrzsz's sz sends its file, then the
    // harness's CANs follow on the same socket.
    ASSERT_TRUE(c.Answer("U\r", "_): "));
    ASSERT_TRUE(c.Answer("cut.bin\r", "Describe it: "));
    ASSERT_TRUE(c.Answer("Cut\r", "Q to stop) "));
    ASSERT_TRUE(c.Answer("Z", "cancel.)"));
    c.client.received.clear();
    ASSERT_TRUE(c.client.ReadUntil("B0100", 5000));  // the board's ZRINIT
    ASSERT_TRUE(c.client.Send(std::string("**\x18"
                                          "B0400000001") +
                              std::string(5, '\x18')));
    ASSERT_TRUE(WaitForLogLine(dir.path, "Ann: The transfer was cancelled.", 5000));
    ASSERT_TRUE(c.Answer(" ", "Enter to go back: ", 8000));

    // Past 64 MiB: sz is stopped by the board's CANs.
    const std::string big = RandomBytes((64u << 20) + 4096, 9);
    WriteFile(peer.path + "/big.src", big);
    ASSERT_TRUE(c.Answer("U\r", "_): "));
    ASSERT_TRUE(c.Answer("big.bin\r", "Describe it: "));
    ASSERT_TRUE(c.Answer("Big\r", "Q to stop) "));
    ASSERT_TRUE(c.Answer("Z", "cancel.)"));
    EXPECT_NE(RunOnSocket(c.client.fd, peer.path, {"sz", "big.src"}), 0);
    ASSERT_TRUE(WaitForLogLine(dir.path, "Ann: That file is too big (64MB at most).", 20000))
        << ReadTextFile(dir.path + "/data/orvik.log");
    ASSERT_TRUE(c.Answer(" ", "Enter to go back: ", 8000));

    for (const char* name : {"cut.bin", "big.bin"})
        EXPECT_FALSE(std::filesystem::exists(dir.path + "/files/General/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/files/General/FILES.BBS"));
    StopServer(server);
    BoardDb db(dir.path);
    EXPECT_EQ(db.Int("SELECT downloads FROM users WHERE handle = 'Ann'"), 0);
    EXPECT_EQ(db.Int("SELECT uploads FROM users WHERE handle = 'Ann'"), 0);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM stats WHERE key IN ('uploads', 'downloads') AND value "
                     "<> 0"),
              0);
}

}  // namespace

// Admission (bans, connection rate, per-address limit, allow list, map pruning), the intake of
// real loopback connections, transfer bytes on telnet nodes, and the TLS key and certificate.
#include "terminal/listeners.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/database.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/tls.h"
#include "support/temp_folder.h"
#include "terminal/bans.h"
#include "terminal/intake.h"
#include "terminal/tls_credentials.h"
#include "wiring/screen_table.h"

namespace {

// Times are built as kMinute * 60 plus an offset, so offset 0 is the first second of a clock
// minute and 59 the last.
constexpr int64_t kMinute = 29000000;  // a clock minute, pinned

// Settings, counters, sockets, nodes and the clock are shared by the whole process, so they are
// reset on both sides of each test. The clock is pinned at the start of a minute, which keeps a
// test from straddling two minutes by chance.
struct IntakeTest : ::testing::Test {
    void SetUp() override {
        ResetBoardSettings();
        ResetIntake();
        ResetSocketLayer();
        InitNodeTable();
        SetTestNowSeconds(kMinute * 60);
    }
    void TearDown() override {
        ResetSocketLayer();
        InitNodeTable();
        ResetIntake();
        ResetBoardSettings();
        SetTestNowSeconds(-1);
        SetTestTickMs(-1);
    }
};

TEST_F(IntakeTest, AllowAndLocalAddresses) {
    BoardSettings.allow = "127.0.0.1, ::1 ,, 192.168.";
    struct Case {
        const char* address;
        bool allowed, local;
    } cases[] = {
        {"127.0.0.1", true, true},
        {"::1", true, true},
        {"192.168.1.5", true, true},
        {"127.0.0.2", false, true},
        {" 127.0.0.1", false, false},
        {"10.1.2.3", false, true},
        {"172.16.0.1", false, true},
        {"172.31.9.9", false, true},
        {"172.32.0.1", false, false},
        {"192.169.0.1", false, false},
        {"::ffff:192.168.1.5", false, true},
        {"::FFFF:8.8.8.8", false, false},
        {"fd12::1", false, true},
        {"FC00::2", false, true},
        {"2001:db8::1", false, false},
        {"", false, false},
        {"8.8.8.8", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAllowedAddress(c.address), c.allowed) << c.address;
        EXPECT_EQ(IsLocalAddress(c.address), c.local) << c.address;
    }
}

TEST_F(IntakeTest, ConnectionRateCountsClockMinutes) {
    BoardSettings.max_connects = 3;
    std::string reason;
    // Allowed addresses and uncounted (web) connections never reach the limit.
    for (int i = 0; i < 10; ++i) {
        // Ten rounds against a limit of 3: the first address is exempt through the default allow
        // list, the second because its connections are passed as uncounted.
        EXPECT_TRUE(AdmitAddress("127.0.0.1", reason, true));
        EXPECT_TRUE(AdmitAddress("10.9.9.9", reason, false));
    }
    // Three at the end of one minute and three at the start of the next are all admitted.
    SetTestNowSeconds(kMinute * 60 + 59);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(AdmitAddress("10.1.1.1", reason, true));
    SetTestNowSeconds((kMinute + 1) * 60);
    // The count belongs to the clock minute, not to a sliding 60 seconds: seconds 59 and 60 fall
    // in different minutes, so six connections a second apart pass and only the seventh, the
    // fourth of its minute, is refused.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(AdmitAddress("10.1.1.1", reason, true));
    EXPECT_FALSE(AdmitAddress("10.1.1.1", reason, true));
    EXPECT_EQ(reason, "too many connections");
    // Another address has its own count.
    EXPECT_TRUE(AdmitAddress("10.1.1.2", reason, true));
    // A limit of 0 means no limit; taken literally it would refuse the very first connection.
    BoardSettings.max_connects = 0;
    EXPECT_TRUE(AdmitAddress("10.1.1.3", reason, true));
}

TEST_F(IntakeTest, CountMapsArePrunedAsTheirWindowsPass) {
    // The limit must be above 1: at 0 failures are not recorded at all, and at 1 the first failure
    // would ban the address and remove its entry.
    BoardSettings.login_fails = 5;
    std::string reason;
    for (int i = 0; i < 100; ++i) {
        std::string a = "10.0.1." + std::to_string(i);
        AdmitAddress(a, reason, true);
        CountAddressFailure(a);
    }
    EXPECT_EQ(ConnectCountEntries(), 100u);
    EXPECT_EQ(AddressFailureEntries(), 100u);
    // 61 seconds on is the next clock minute. The next counted admission drops the 100 stale
    // entries and adds its own, leaving 1.
    SetTestNowSeconds(kMinute * 60 + 61);
    AdmitAddress("10.0.2.1", reason, true);
    EXPECT_EQ(ConnectCountEntries(), 1u);
    EXPECT_EQ(AddressFailureEntries(), 100u);  // their 600 s have not passed
    // 661 seconds are past the 600-second window of failures. Old entries go when the next failure
    // is counted, not by the passing of time alone.
    SetTestNowSeconds(kMinute * 60 + 601 + 60);
    CountAddressFailure("10.0.2.1");
    EXPECT_EQ(AddressFailureEntries(), 1u);
}

TEST_F(IntakeTest, WrongPasswordsWindowAndBan) {
    BoardSettings.login_fails = 3;
    const int64_t t0 = kMinute * 60;
    CountAddressFailure("10.5.5.5");
    CountAddressFailure("10.5.5.5");
    // The map holds one entry per address, however many failures it has had.
    EXPECT_EQ(AddressFailureEntries(), 1u);
    SetTestNowSeconds(t0 + 601);  // window over: counting starts again at 1
    CountAddressFailure("10.5.5.5");
    CountAddressFailure("10.5.5.5");
    EXPECT_EQ(AddressFailureEntries(), 1u);
    // This also proves the restart above. Had the two old failures still counted, the first one
    // after the window would have been the third and removed the entry; this one would then be
    // only the second of a new count and an entry would remain.
    CountAddressFailure("10.5.5.5");  // the third within the window bans and forgets
    EXPECT_EQ(AddressFailureEntries(), 0u);
    CountAddressFailure("127.0.0.1");  // allowed: never counted
    EXPECT_EQ(AddressFailureEntries(), 0u);
    // 0 switches the counting off, so nothing is stored even for an address that isn't allowed.
    BoardSettings.login_fails = 0;
    CountAddressFailure("10.5.5.6");
    EXPECT_EQ(AddressFailureEntries(), 0u);
}

// Needs the real database layer; skipped where it is not built in.
TEST_F(IntakeTest, BanTable) {
    if (!OpenDatabaseAt(":memory:") || !DatabaseIsOpen()) GTEST_SKIP() << "no database layer";
    // The test makes the table itself in the in-memory database. With the address as primary key
    // there is one row for each banned address or prefix.
    ExecSql(
        "CREATE TABLE IF NOT EXISTS bans(ip TEXT PRIMARY KEY, until INTEGER, reason TEXT, made "
        "INTEGER)");
    const int64_t now = kMinute * 60;
    BanAddress("10.0.0.", 0, "a bad net");
    EXPECT_EQ(BanReason("10.0.0.7"), "a bad net");
    EXPECT_EQ(BanReason("10.0.0.77"), "a bad net");
    EXPECT_EQ(BanReason("10.0.1.7"), "");
    BanAddress("10.2.0.7", 10, "flood");
    EXPECT_EQ(BanReason("10.2.0.7"), "flood");
    EXPECT_EQ(BanReason("10.2.0.70"), "");
    // The length is given in minutes and stored as an end time in seconds: 10 minutes is now +
    // 600, so at now + 601 the ban has run out.
    EXPECT_EQ(QueryInt("SELECT until FROM bans WHERE ip = '10.2.0.7'"), now + 600);
    SetTestNowSeconds(now + 601);
    EXPECT_EQ(BanReason("10.2.0.7"), "");
    // An allowed address is never written to the table, so a sysop on the list cannot be locked
    // out by a ban.
    BanAddress("127.0.0.1", 0, "never");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM bans WHERE ip = '127.0.0.1'"), 0);
    // The automatic ban of a flood names the count.
    BoardSettings.max_connects = 2;
    std::string reason;
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(AdmitAddress("10.3.3.3", reason, true));
    // The third connection against a limit of 2 is refused and stored as a ban, with the count of
    // 3 in its reason. From then on the refusal comes from the ban and gives the longer text.
    EXPECT_FALSE(AdmitAddress("10.3.3.3", reason, true));
    EXPECT_EQ(BanReason("10.3.3.3"), "too many connections (3 in a minute)");
    EXPECT_FALSE(AdmitAddress("10.3.3.3", reason, false));  // banned: even uncounted kinds
    EXPECT_EQ(reason, "too many connections (3 in a minute)");
    CloseDatabase();
}

// A loopback connect completes as soon as the kernel queues the connection, before the server
// accepts it, so client and server can share this one thread. The caller closes the descriptor.
int ConnectTo(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

// Runs socket events through the intake until the predicate holds (or 3 s pass).
int PumpOnce() {
    // Handles at most one event and returns its kind, so that Pump can tell an idle round from a
    // busy one.
    SocketEvent ev = NextSocketEvent();
    if (ev.kind == kSocketAccepted)
        AcceptConnection(ev.listenerKind, ev.connection);
    else if (ev.kind == kSocketData)
        DispatchConnectionInput(ev.connection);
    else if (ev.kind == kSocketClosed)
        DispatchConnectionClosed(ev.connection);
    return ev.kind;
}

// The predicate is tested after each event, so it sees the state right after the event that made
// it true. The deadline uses the steady clock because the board's own clock is pinned and would
// never reach it.
template <typename F>
bool Pump(F done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        int kind = PumpOnce();
        if (done()) return true;
        if (kind == kSocketNoEvent) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// What the client gets until the server hangs up.
std::string ReadToEnd(int fd) {
    std::string out;
    char buf[512];
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        // The server runs on this same thread: without pumping here, the refusal would never be
        // sent nor the connection closed. The short poll keeps recv from blocking when nothing has
        // come yet.
        PumpOnce();
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // 0 is the server's hang-up and a negative value an error; both end the reading. If
        // neither comes in time, the text so far is returned.
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Kept outside the test because the screen handlers that fill them are lambdas without captures.
int Shown = 0;
std::string Typed;

TEST_F(IntakeTest, AcceptRefuseAndCloseOverLoopback) {
    // Screen 1 is where a new telnet caller lands. Setting the key step makes the next byte arrive
    // as a key at once, without waiting for ENTER.
    ScreenTable[1].show = [](Node& n) {
        ++Shown;
        n.step = kStepKey;
    };
    ScreenTable[1].input = [](Node&, const std::string& key) { Typed += key; };
    Shown = 0;
    Typed.clear();
    BoardSettings.allow = "";
    BoardSettings.max_per_address = 1;
    BoardSettings.max_connects = 0;
    // Port 0 lets the system pick a free port; the return value is the one actually bound.
    int port = ListenOnPort(kListenTelnet, 0, "127.0.0.1", false);
    ASSERT_GT(port, 0);

    int first = ConnectTo(port);
    ASSERT_TRUE(Pump([] { return Shown == 1; }));
    Node& node = Nodes[1];
    EXPECT_TRUE(node.inUse);
    EXPECT_EQ(node.connKind, kConnTelnet);
    EXPECT_EQ(node.iface, "telnet");
    EXPECT_EQ(node.address, "127.0.0.1");
    EXPECT_EQ(NodeOfConnection(node.connection), &node);
    EXPECT_EQ(CountNodesFromAddress("127.0.0.1"), 1);

    int second = ConnectTo(port);
    // ReadToEnd sees the end only once the server has closed the refused connection, and the node
    // count below shows that the refusal used up no node.
    EXPECT_EQ(ReadToEnd(second), "Sorry, 127.0.0.1 already has 1 connections to this BBS.\r\n");
    close(second);
    EXPECT_EQ(CountActiveNodes(), 1);

    ASSERT_EQ(send(first, "a", 1, 0), 1);
    EXPECT_TRUE(Pump([] { return Typed.find('a') != std::string::npos; }));

    // Copied while the node is still in use, so that both lookups can be checked for the old
    // connection after the node is freed.
    Connection c = node.connection;
    close(first);
    ASSERT_TRUE(Pump([&] { return !node.inUse; }));
    EXPECT_EQ(NodeOfConnection(c), nullptr);
    EXPECT_EQ(NodeByConnection.count(std::to_string(c)), 0u);

    // Too many connections in a minute: the one-line refusal with the reason.
    BoardSettings.max_per_address = 0;
    // The per-address limit is lifted first, or the fourth client would get that refusal instead.
    // The third is admitted under a limit of 1 in the same pinned minute, so the connections made
    // while the limit was 0 left no count behind.
    BoardSettings.max_connects = 1;
    int third = ConnectTo(port);
    ASSERT_TRUE(Pump([] { return CountActiveNodes() == 1; }));
    int fourth = ConnectTo(port);
    EXPECT_EQ(ReadToEnd(fourth),
              "Sorry, connections from 127.0.0.1 are not allowed (too many connections).\r\n");
    close(fourth);
    close(third);
    // The table outlives the test, so the stub handlers are taken out again.
    ScreenTable[1] = {};
}

TEST_F(IntakeTest, BusyNodesKeypadAndRlogin) {
    // The node limit is shared by all kinds of listener: one rlogin and one viewdata caller fill
    // it, and the raw caller is turned away. Both stay connected to the end so that their nodes
    // remain taken.
    BoardSettings.max_nodes = 2;
    BoardSettings.max_per_address = 0;
    int raw = ListenOnPort(kListenRaw, 0, "127.0.0.1", false);
    int viewdata = ListenOnPort(kListenViewdata, 0, "127.0.0.1", false);
    int rlogin = ListenOnPort(kListenRlogin, 0, "127.0.0.1", false);
    int a = ConnectTo(rlogin);
    ASSERT_TRUE(Pump([] { return CountActiveNodes() == 1; }));
    EXPECT_EQ(Nodes[1].connKind, kConnRlogin);
    // The connection holds a node from the moment it is accepted, even though no screen is shown
    // yet.
    EXPECT_EQ(Nodes[1].state, 0);  // waits for its handshake
    int b = ConnectTo(viewdata);
    ASSERT_TRUE(Pump([] { return CountActiveNodes() == 2; }));
    EXPECT_EQ(Nodes[2].connKind, kConnViewdata);
    EXPECT_FALSE(Nodes[2].hangingUp);  // on the viewdata service
    EXPECT_EQ(Nodes[2].state, 14);
    int c = ConnectTo(raw);
    EXPECT_EQ(ReadToEnd(c), "Sorry, all 2 nodes are busy. Try again soon.\r\n");
    close(a);
    close(b);
    close(c);
}

std::vector<uint8_t> Passed;

TEST_F(IntakeTest, TransferBytesUndoTelnetDoubling) {
    // The hook stands in for the file transfer and records what it is given. It returns n to say
    // that the whole chunk was taken.
    TransferBytesHook = [](Node&, const uint8_t* b, size_t n) {
        Passed.insert(Passed.end(), b, b + n);
        return n;
    };
    // On telnet a data byte of 255 travels as two. 255 251 begins a command, so no data comes
    // through, and the single 255 at the end of the third case is held back, as its meaning
    // depends on the next byte. A raw connection has no such doubling and passes its bytes
    // unchanged.
    struct Case {
        int64_t connKind;
        std::vector<uint8_t> in, out;
    } cases[] = {
        {kConnTelnet, {255, 255}, {255}},
        {kConnTelnet, {255, 251}, {}},
        {kConnTelnet, {1, 255, 255, 2, 255}, {1, 255, 2}},
        {kConnRaw, {255, 255, 3}, {255, 255, 3}},
    };
    for (const auto& c : cases) {
        // A fresh node for each case keeps a half-read 255 from one from changing the next.
        InitNodeTable();
        Node* node = AllocateNode(c.connKind, 0, "10.0.0.1", "x");
        ASSERT_NE(node, nullptr);
        // A transfer mode sends the node's input to the hook instead of the key decoder.
        node->transferMode = 10;
        Passed.clear();
        DispatchNodeInput(*node, c.in.data(), c.in.size());
        EXPECT_EQ(Passed, c.out);
    }
    // The hook is global and would otherwise go on catching transfer bytes in later tests.
    TransferBytesHook = nullptr;
}

struct TlsFolder : IntakeTest {
    TempFolder folder;
    // Initialised from the folder, so it must stay declared after it: members are built in order
    // of declaration.
    const std::string dir = folder.path;
    void SetUp() override {
        IntakeTest::SetUp();
        ASSERT_FALSE(dir.empty());
        BoardSettings.data_dir = dir + "/";
        BoardSettings.key = "auto";
        BoardSettings.cert = "auto";
    }
    void TearDown() override { IntakeTest::TearDown(); }
    // A missing file reads as an empty string.
    std::string Read(const std::string& path) {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Returns the common name of the certificate in the data folder, or an empty string if there
    // is none or it can't be parsed. The name belongs to the certificate, so only the certificate
    // is freed, and X509_free accepts null.
    std::string Subject() {
        FILE* f = fopen((dir + "/tls-cert.pem").c_str(), "rb");
        X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
        if (f) fclose(f);
        char buf[256] = {};
        if (x) X509_NAME_get_text_by_NID(X509_get_subject_name(x), NID_commonName, buf, sizeof buf);
        X509_free(x);
        return buf;
    }
};

TEST_F(TlsFolder, AutoMakesPrivateKeyAndKeepsIt) {
    ASSERT_TRUE(PrepareTlsKeyAndCert());
    EXPECT_EQ(TlsKeyPath, dir + "/tls-key.pem");
    EXPECT_EQ(TlsCertPath, dir + "/tls-cert.pem");
    struct stat st {};
    ASSERT_EQ(stat(TlsKeyPath.c_str(), &st), 0);
    // The mask leaves only the permission bits: the private key may be read and written by its
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(TlsCertificateFileCurrent(TlsCertPath));
    EXPECT_TRUE(SetTlsServerCredentials(TlsKeyPath, TlsCertPath));
    EXPECT_EQ(Subject(), "localhost");
    std::string cert = Read(TlsCertPath);
    ASSERT_TRUE(PrepareTlsKeyAndCert());  // a second start uses the same files
    EXPECT_EQ(Read(TlsCertPath), cert);
}

TEST_F(TlsFolder, ExpiredAutoCertificateIsMadeAnew) {
    std::string k, c;
    // Valid from ten days back and for one day, so it ended nine days ago.
    ASSERT_TRUE(MakeTlsKeyAndCertificate({"localhost"}, -10 * 86400, 86400, k, c));
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read below.
    std::ofstream(dir + "/tls-key.pem") << k;
    std::ofstream(dir + "/tls-cert.pem") << c;
    ASSERT_FALSE(TlsCertificateFileCurrent(dir + "/tls-cert.pem"));
    ASSERT_TRUE(PrepareTlsKeyAndCert());
    EXPECT_TRUE(TlsCertificateFileCurrent(dir + "/tls-cert.pem"));
    EXPECT_NE(Read(dir + "/tls-cert.pem"), c);
}

TEST_F(TlsFolder, NamesFilesAndFailures) {
    // The host name is trimmed and put in lower case before it becomes the certificate's name.
    BoardSettings.hostname = "  BBS.Example.org ";
    ASSERT_TRUE(PrepareTlsKeyAndCert());
    EXPECT_EQ(Subject(), "bbs.example.org");
    // A certificate that is still current is kept, so it is removed here to force a new one for
    // the next host name.
    unlink((dir + "/tls-cert.pem").c_str());
    BoardSettings.hostname = "host";  // already part of "localhost": not added
    ASSERT_TRUE(PrepareTlsKeyAndCert());
    EXPECT_EQ(Subject(), "localhost");
    unlink((dir + "/tls-cert.pem").c_str());
    BoardSettings.hostname = "not a name!";
    // An unusable host name is an error; there is no quiet fallback to "localhost".
    EXPECT_FALSE(PrepareTlsKeyAndCert());
    // One "auto" makes both the data folder's files.
    BoardSettings.hostname = "localhost";
    // The key is still "auto", and that wins over the named certificate: c.pem doesn't exist yet
    // and is not needed. A key and certificate must match, so they are made as a pair.
    BoardSettings.cert = dir + "/c.pem";
    ASSERT_TRUE(PrepareTlsKeyAndCert());
    EXPECT_EQ(TlsCertPath, dir + "/tls-cert.pem");
    // Named files must both exist and hold something.
    BoardSettings.key = dir + "/k.pem";
    // One letter is enough: this step checks only that the files exist and are not empty, not that
    // they hold a usable key. The first call still fails because c.pem has not been written.
    std::ofstream(dir + "/k.pem") << "x";
    EXPECT_FALSE(PrepareTlsKeyAndCert());
    std::ofstream(dir + "/c.pem") << "y";
    EXPECT_TRUE(PrepareTlsKeyAndCert());
    EXPECT_EQ(TlsKeyPath, dir + "/k.pem");
    // An empty name is neither "auto" nor a file, so it fails even though the certificate's file
    // is there.
    BoardSettings.key = "";
    EXPECT_FALSE(PrepareTlsKeyAndCert());
}

TEST_F(IntakeTest, StartListenersOpensOnlyBuiltKinds) {
    // Ports of 0 turn listeners off; with nothing set nothing opens.
    auto& s = BoardSettings;
    s.telnet_port = s.raw_port = s.viewdata_port = s.minitel_port = s.rlogin_port = 0;
    s.ssh_port = 0;
    s.telnets_port = 0;
    s.http_port = s.https_port = 0;
    s.nntp_port = s.pop3_port = s.smtp_port = 0;
    s.gopher_port = s.finger_port = s.irc_port = 0;
    s.key = s.cert = "";
    // The result is the number of listeners opened, so 0 here means that nothing was opened, not
    // that an error occurred.
    EXPECT_EQ(StartListeners(), 0);
    EXPECT_FALSE(TlsListening);
}

}  // namespace

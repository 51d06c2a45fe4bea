// The web server against the real binary: answers and refusals, the font, public files and
// download links, the request limits read from a raw socket, a client that never reads, the
// per-address limit with netcat, and the WebSocket side (handshake, frames, python3-websockets,
// headless Chromium).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/board_db.h"
#include "support/browser.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

class WebE2e : public ::testing::Test {
  protected:
    TempFolder dir;
    int port = 0;
    ServerProcess server;
    // tlsKeys and systemKeys: lines added to [tls] and [system].
    void Start(const std::string& extra = "", std::map<std::string, int> ports = {},
               const std::string& tlsKeys = "", const std::string& systemKeys = "") {
        port = FreeTcpPort();
        ports["http_port"] = port;
        const std::string ini = WriteMinimalIni(dir.path, ports, extra);
        std::string text = ReadTextFile(ini);
        text.insert(text.find("[tls]\r\n") + 7, tlsKeys);
        text.insert(text.find("[system]\r\n") + 10, systemKeys);
        std::ofstream(ini, std::ios::binary) << text;
        server = StartServer(dir.path);
        // Generous: loading a large page folder under the sanitizers on a busy machine is slow.
        ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    }
    void TearDown() override {
        if (server.pid > 0) StopServer(server);
    }
    // One raw request; what came back before the server closed.
    std::string Ask(const std::string& request) {
        TcpClient c;
        EXPECT_TRUE(c.Connect(port, 2000));
        EXPECT_TRUE(c.Send(request));
        EXPECT_TRUE(c.WaitForClose(5000));
        return c.received;
    }
};

const std::string kSource = ORVIK_SOURCE_DIR;

// A file of the given size whose bytes don't repeat in any short pattern.
std::string NoisyBytes(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(WebE2e, AnswersAndRefusals) {
    Start();
    struct Case {
        const char *method, *path, *status, *body;
    } cases[] = {
        {"GET", "/nosuch", "404 Not Found", "<h1>404</h1><p>No such page. <a href=/>Orvik</a></p>"},
        {"POST", "/", "405 Method Not Allowed",
         "Orvik's web side only reads (and takes offline mail replies)."},
        {"GET", "/favicon.ico", "204 No Content", ""},
        {"GET", "/favicon.png", "404 Not Found", "<h1>404</h1>"},
        {"GET", "/ws", "400 Bad Request", "This is the web terminal's WebSocket."},
        {"GET", "/telnet", "404 Not Found", "<h1>404</h1>"},
        {"GET", "/tti/100", "404 Not Found", "That page isn't from a file."},
        {"GET", "/edit/1A0?sub=99", "404 Not Found", "No such page."},
        {"GET", "/dl/nosuchtoken/x.zip", "404 Not Found", "That link has expired."},
        {"GET", "/file/a/b.png", "404 Not Found", "No such file."},
        {"get", "/", "405 Method Not Allowed", "Orvik's"},
    };
    for (const Case& c : cases) {
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        const std::string got =
            ShellOutput(std::string("curl -si -X ") + c.method + " '" + base + c.path + "'");
        EXPECT_EQ(got.rfind(std::string("HTTP/1.1 ") + c.status + "\r\n", 0), 0u) << c.path << got;
        EXPECT_NE(got.find("\r\nServer: Orvik/1.1.0\r\n"), std::string::npos) << c.path;
        EXPECT_NE(got.find("\r\nConnection: close\r\n"), std::string::npos) << c.path;
        EXPECT_NE(got.find(std::string("\r\n\r\n") + c.body), std::string::npos) << c.path << got;
    }
    // HEAD: GET's status and head, Content-Length included, and no body.
    const std::string get = Ask("GET /nosuch HTTP/1.1\r\n\r\n");
    const std::string head = Ask("HEAD /nosuch HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head, get.substr(0, get.find("\r\n\r\n") + 4));
    EXPECT_NE(head.find("Content-Length: 52\r\n"), std::string::npos);
}

std::string Location(const std::string& answer) {
    const size_t at = answer.find("\r\nLocation: ");
    if (at == std::string::npos) return "";
    return answer.substr(at + 12, answer.find("\r\n", at + 2) - at - 12);
}

TEST_F(WebE2e, PageFileAndEditorJump) {
    const std::string tti =
        "DE,two subpages\r\nPN,1A001\r\nSC,0001\r\nOL,1,First\r\n"
        "PN,1A002\r\nSC,0002\r\nOL,1,Second\r\n";
    std::filesystem::create_directories(dir.path + "/pages");
    std::ofstream(dir.path + "/pages/P1A0.tti", std::ios::binary) << tti;
    // A page for members only is neither given out nor opened in the editor.
    std::ofstream(dir.path + "/pages/P1A1.tti", std::ios::binary)
        << "PN,1A100\r\nAC,20\r\nOL,1,Members\r\n";
    const int https = FreeTcpPort();
    Start("", {{"https_port", https}}, "key = auto\r\ncert = auto\r\n");
    EXPECT_NE(Ask("GET /tti/1A1 HTTP/1.1\r\n\r\n").find("\r\n\r\nThat page isn't from a file."),
              std::string::npos);
    EXPECT_NE(Ask("GET /edit/1A1 HTTP/1.1\r\n\r\n").find("\r\n\r\nNo such page."),
              std::string::npos);
    const std::string got = Ask("GET /tti/1A0 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
    EXPECT_NE(got.find("Content-Type: application/octet-stream\r\n"), std::string::npos);
    EXPECT_NE(got.find("Content-Disposition: attachment; filename=\"P1A0.tti\"\r\n"),
              std::string::npos);
    EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), tti);

    const std::string first = Ask("GET /edit/1A0?sub=0 HTTP/1.1\r\n\r\n");
    const std::string beyond = Ask("GET /edit/1A0?sub=99 HTTP/1.1\r\n\r\n");
    const std::string second = Ask("GET /edit/1A0?sub=1 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(beyond.rfind("HTTP/1.1 302 Found\r\n", 0), 0u) << beyond;
    EXPECT_FALSE(Location(first).empty());
    EXPECT_EQ(Location(beyond), Location(first));
    EXPECT_NE(Location(second), Location(first));

    // The same server over TLS with the certificate it made itself.
    ASSERT_TRUE(WaitForLogLine(dir.path, "listening: https", 5000));
    const std::string tls =
        ShellOutput("curl -sik https://127.0.0.1:" + std::to_string(https) + "/favicon.ico");
    EXPECT_EQ(tls.rfind("HTTP/1.1 204 No Content\r\n", 0), 0u) << tls;
}

TEST_F(WebE2e, LargeFileArrivesWholeAtALimitedRate) {
    // 8 MB read from disk as it is sent, to a client that takes 4 MB a second.
    std::filesystem::create_directories(dir.path + "/pages");
    std::string tti = "PN,1B000\r\nSC,0000\r\nOL,1,Big\r\n";
    for (unsigned i = 0; tti.size() < 8u * 1024 * 1024; ++i)
        tti += "DE," + std::to_string(i * 2654435761u) + "\r\n";
    std::ofstream(dir.path + "/pages/P1B0.tti", std::ios::binary) << tti;
    Start();
    ASSERT_TRUE(WaitForLogLine(dir.path, "teletext: 1 pages", 10000));
    const std::string file = dir.path + "/got.tti";
    const std::string code =
        ShellOutput("curl -s --limit-rate 4M -o '" + file +
                    "' -w '%{http_code}' http://127.0.0.1:" + std::to_string(port) + "/tti/1B0");
    EXPECT_EQ(code, "200");
    EXPECT_TRUE(ReadTextFile(file) == tti);
}

TEST_F(WebE2e, RequestLimits) {
    Start();
    for (const char* length : {"-1", "16777217"}) {
        const std::string got =
            Ask(std::string("POST / HTTP/1.1\r\nContent-Length: ") + length + "\r\n\r\n");
        EXPECT_EQ(got.rfind("HTTP/1.1 413 Content Too Large\r\n", 0), 0u) << length;
        EXPECT_NE(got.find("\r\n\r\nToo much."), std::string::npos);
    }
    {
        // The largest body is waited for.
        TcpClient c;
        ASSERT_TRUE(c.Connect(port, 2000));
        ASSERT_TRUE(c.Send("POST / HTTP/1.1\r\nContent-Length: 16777216\r\n\r\nabc"));
        EXPECT_FALSE(c.ReadSome(700));
    }
    {
        // A head that never ends: refused once the buffer would pass 64 KB.
        TcpClient c;
        ASSERT_TRUE(c.Connect(port, 2000));
        c.Send("GET /" + std::string(200000, 'a'), 5000);
        EXPECT_TRUE(c.ReadUntil("Too much.", 5000));
        EXPECT_EQ(c.received.rfind("HTTP/1.1 413", 0), 0u);
    }
    // Two lengths that differ are refused whichever is sent first (a proxy may have read the
    // other); two that agree are one.
    for (const char* lengths :
         {"Content-Length: 5\r\ncontent-length : 0", "Content-Length: 0\r\nContent-Length: 5"}) {
        const std::string two = Ask(std::string("GET /nosuch HTTP/1.1\r\n") + lengths + "\r\n\r\n");
        EXPECT_EQ(two.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << lengths << "\n" << two;
    }
    const std::string same =
        Ask("POST /nosuch HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab");
    EXPECT_EQ(same.rfind("HTTP/1.1 405", 0), 0u) << same;
    {
        // A body in pieces is routed once, when the last piece is in.
        TcpClient c;
        ASSERT_TRUE(c.Connect(port, 2000));
        ASSERT_TRUE(c.Send("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n12"));
        for (const char* piece : {"345", "67", "8"}) {
            EXPECT_FALSE(c.ReadSome(200));
            ASSERT_TRUE(c.Send(piece));
        }
        EXPECT_FALSE(c.ReadSome(200));
        ASSERT_TRUE(c.Send("90extra"));
        EXPECT_TRUE(c.WaitForClose(3000));
        EXPECT_EQ(c.received.rfind("HTTP/1.1 405", 0), 0u);
        EXPECT_EQ(c.received.find("HTTP/1.1", 1), std::string::npos);
    }
}

// netcat-openbsd holding a connection open without sending; it ends when the server closes.
struct Netcats {
    std::vector<int> pids;
    ~Netcats() {
        for (int pid : pids) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    bool Hold(int port) {
        const int pid = StartProcess({"nc", "-d", "127.0.0.1", std::to_string(port)});
        if (pid > 0) pids.push_back(pid);
        return pid > 0;
    }
};

// The port of a /proc/net/tcp address ("0100007F:1F90"), or -1.
int PortOf(const std::string& address) {
    const size_t colon = address.find(':');
    if (colon == std::string::npos) return -1;
    return static_cast<int>(std::stoul(address.substr(colon + 1), nullptr, 16));
}

// The inodes of the sockets the processes hold (their /proc/<pid>/fd links "socket:[n]").
std::set<std::string> SocketInodes(const std::vector<int>& pids) {
    std::set<std::string> inodes;
    for (int pid : pids) {
        std::error_code ec;
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
            const std::string link = std::filesystem::read_symlink(fd.path(), ec).string();
            if (!ec && link.rfind("socket:[", 0) == 0)
                inodes.insert(link.substr(8, link.size() - 9));
        }
    }
    return inodes;
}

// Connections the server's side of the port holds established with the sockets of these
// processes, from /proc/net/tcp: only the test's own, whatever else calls the port meanwhile.
int EstablishedFrom(int port, const std::vector<int>& pids) {
    const std::set<std::string> inodes = SocketInodes(pids);
    struct Entry {
        std::string local, remote, state, inode;
    };
    std::vector<Entry> entries;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry e;
        std::string slot, queues, timer, retransmits, uid, timeout;
        fields >> slot >> e.local >> e.remote >> e.state >> queues >> timer >> retransmits >> uid >>
            timeout >> e.inode;
        entries.push_back(e);
    }
    std::set<int> clientPorts;
    for (const Entry& e : entries)
        if (inodes.count(e.inode) && PortOf(e.remote) == port) clientPorts.insert(PortOf(e.local));
    int count = 0;
    for (const Entry& e : entries)
        if (e.state == "01" && PortOf(e.local) == port && clientPorts.count(PortOf(e.remote)))
            ++count;
    return count;
}

// Connections the kernel holds for the port's listener that the server has not accepted yet
// (a listener's rx_queue in /proc/net/tcp and tcp6).
int WaitingToBeAccepted(int port) {
    char local[16];
    std::snprintf(local, sizeof local, ":%04X", port);
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, localAddress, remoteAddress, state, queues;
            fields >> slot >> localAddress >> remoteAddress >> state >> queues;
            const size_t colon = queues.find(':');
            if (state == "0A" && colon != std::string::npos && localAddress.size() > 5 &&
                localAddress.compare(localAddress.size() - 5, 5, local) == 0)
                count += static_cast<int>(std::stoul(queues.substr(colon + 1), nullptr, 16));
        }
    }
    return count;
}

// Another netcat: what it received and whether the server closed it within 5 s.
std::string NetcatOnce(int port) {
    return ShellOutput("timeout 5 nc -d 127.0.0.1 " + std::to_string(port) + "; echo \"rc=$?\"");
}

TEST_F(WebE2e, PerAddressLimit) {
    Start("[security]\nallow =\n");
    Netcats held;
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(held.Hold(port));
    // The 24 are in once the kernel has them all and the loop has had a moment to take them.
    for (int i = 0; i < 200 && EstablishedFrom(port, held.pids) < 24; ++i) usleep(50 * 1000);
    ASSERT_EQ(EstablishedFrom(port, held.pids), 24);
    // The server has taken them all once none waits in the listener's queue.
    for (int i = 0; i < 200 && WaitingToBeAccepted(port) > 0; ++i) usleep(50 * 1000);
    ASSERT_EQ(WaitingToBeAccepted(port), 0);
    EXPECT_EQ(NetcatOnce(port), "rc=0\n");  // closed at once, nothing said
    ASSERT_TRUE(
        WaitForLogLine(dir.path, "turned away 127.0.0.1: 24 web connections open already", 3000));
    EXPECT_EQ(NetcatOnce(port), "rc=0\n");
    EXPECT_FALSE(WaitForLogCount(dir.path, "web connections open already", 2, 500));
    // With one of the 24 gone there is room again.
    kill(held.pids.back(), SIGTERM);
    waitpid(held.pids.back(), nullptr, 0);
    held.pids.pop_back();
    std::string got;
    for (int i = 0; i < 100 && got.find("204 No Content") == std::string::npos; ++i) {
        usleep(100 * 1000);
        got = ShellOutput("curl -si http://127.0.0.1:" + std::to_string(port) + "/favicon.ico");
    }
    EXPECT_EQ(got.rfind("HTTP/1.1 204 No Content\r\n", 0), 0u) << got;
}

TEST_F(WebE2e, NoLimitWhenMaxWebIsZero) {
    Start("[security]\nallow =\nmax_web = 0\n");
    std::vector<std::unique_ptr<TcpClient>> open;
    for (int i = 0; i < 30; ++i) {
        open.push_back(std::make_unique<TcpClient>());
        ASSERT_TRUE(open.back()->Connect(port, 2000));
    }
    ASSERT_TRUE(open.back()->Send("GET /favicon.ico HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(open.back()->ReadUntil("204 No Content", 3000));
}

TEST_F(WebE2e, WebSocketHandshakeAndFrames) {
    Start();
    TcpClient c;
    ASSERT_TRUE(c.Connect(port, 2000));
    ASSERT_TRUE(
        c.Send("GET /ws?cols=132&rows=50 HTTP/1.1\r\nUpgrade: websocket\r\nConnection: "
               "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               "Sec-WebSocket-Version: 13\r\n\r\n"));
    ASSERT_TRUE(c.ReadUntil("\r\n\r\n", 3000));
    EXPECT_EQ(c.received.rfind("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
                               0),
              0u);
    EXPECT_TRUE(WaitForLogLine(dir.path, "web terminal from 127.0.0.1", 3000));
    // The board's first output arrives as binary frames.
    if (c.received.size() == c.received.find("\r\n\r\n") + 4) {
        ASSERT_TRUE(c.ReadSome(3000));
    }
    const size_t body = c.received.find("\r\n\r\n") + 4;
    ASSERT_GT(c.received.size(), body);
    EXPECT_EQ(static_cast<unsigned char>(c.received[body]), 0x82);
    // A ping gets its pong; an oversized frame ends the call.
    c.received.clear();
    ASSERT_TRUE(
        c.Send(std::string("\x89\x83\x00\x00\x00\x00"
                           "abc",
                           9)));
    EXPECT_TRUE(c.ReadUntil(std::string("\x8A\x03"
                                        "abc",
                                        5),
                            3000));
    ASSERT_TRUE(c.Send(std::string("\x82\x7F\x00\x00\x00\x00\x00\x10\x00\x01", 10)));
    EXPECT_TRUE(c.WaitForClose(8000));
}

// The head of a curl -si answer, up to the blank line.
std::string HeadOf(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n\r\n") + 4);
}

TEST_F(WebE2e, MosaicFontAndTheHeadRequest) {
    Start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string font = dir.path + "/font.ttf", headers = dir.path + "/font.txt";
    EXPECT_EQ(ShellOutput("curl -s -D '" + headers + "' -o '" + font + "' -w '%{http_code}' " +
                          base + "/font/orvik-mosaic.ttf"),
              "200");
    const std::string head = ReadTextFile(headers);
    EXPECT_NE(head.find("\r\nContent-Type: font/ttf\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nCache-Control: max-age=86400\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("no-cache"), std::string::npos) << head;
    EXPECT_NE(
        head.find("\r\nContent-Length: " + std::to_string(ReadTextFile(font).size()) + "\r\n"),
        std::string::npos);
    // A real font library reads it: its glyphs and its family name.
    std::string out;
    EXPECT_EQ(RunProcessAndWait({"/usr/bin/python3", "-c",
                                 "import sys\n"
                                 "from fontTools.ttLib import TTFont\n"
                                 "f = TTFont(sys.argv[1])\n"
                                 "print(len(f.getGlyphOrder()), f['name'].getDebugName(1))\n",
                                 font},
                                &out),
              0)
        << out;
    EXPECT_GT(std::atoi(out.c_str()), 64) << out;

    // HEAD: GET's status and headers, Content-Length included, and no body.
    for (const char* path : {"/", "/font/x", "/nosuch"}) {
        const std::string get = ShellOutput("curl -si " + base + path);
        const std::string onlyHead = ShellOutput("curl -sI " + base + path);
        EXPECT_EQ(onlyHead, HeadOf(get)) << path;
        EXPECT_NE(onlyHead.find("\r\nContent-Length: "), std::string::npos) << path;
        EXPECT_GT(get.size(), onlyHead.size()) << path;
    }
}

TEST_F(WebE2e, PublicFilesAndDownloadLinks) {
    const std::string area = dir.path + "/files/Area/";
    const std::string picture = NoisyBytes(3000), pack = NoisyBytes(5000);
    const std::string big = NoisyBytes(8u * 1024 * 1024);
    WriteFile(area + "Picture.PNG", picture);
    WriteFile(area + "pack.zip", pack);
    WriteFile(area + "big.bin", big);
    const int telnet = FreeTcpPort();
    Start("", {{"telnet_port", telnet}});
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    // A file area's W link works each time, and each time is a download.
    Caller guest;
    ASSERT_TRUE(guest.Connect(telnet, Probes::kXterm));
    ASSERT_TRUE(guest.LookAround());
    ASSERT_TRUE(guest.Answer("F", "Area number, Enter to go back: "));
    ASSERT_TRUE(guest.Answer("1\r", "Enter to go back: "));
    ASSERT_TRUE(guest.Answer("2\r", "neither "));  // big.bin, pack.zip, Picture.PNG
    ASSERT_TRUE(guest.Answer("W", "Press a key"));
    const std::string screen = guest.Screen();
    const size_t at = screen.find("/dl/");
    ASSERT_NE(at, std::string::npos) << screen;
    const std::string link = screen.substr(at, screen.find_first_of("\r\n ", at) - at);
    EXPECT_EQ(link.substr(link.size() - 9), "/pack.zip") << link;
    for (int i = 0; i < 2; ++i) {
        const std::string got = ShellOutput("curl -si '" + base + link + "'");
        EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
        EXPECT_NE(got.find("\r\nContent-Disposition: attachment; filename=\"pack.zip\"\r\n"),
                  std::string::npos);
        EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), pack);
    }
    EXPECT_EQ(QueryBoardValue(dir.path, "SELECT value FROM stats WHERE key = 'downloads'"), "2");

    // Pictures show in the browser (the extension in any case); the rest are attachments.
    const std::string png = ShellOutput("curl -si " + base + "/file/Area/Picture.PNG");
    EXPECT_EQ(png.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << png;
    EXPECT_NE(png.find("\r\nContent-Type: image/png\r\n"), std::string::npos);
    EXPECT_EQ(png.find("Content-Disposition"), std::string::npos);
    EXPECT_EQ(png.substr(png.find("\r\n\r\n") + 4), picture);
    const std::string zip = ShellOutput("curl -si " + base + "/file/Area/pack.zip");
    EXPECT_NE(zip.find("\r\nContent-Type: application/octet-stream\r\n"), std::string::npos);
    EXPECT_NE(zip.find("\r\nContent-Disposition: attachment; filename=\"pack.zip\"\r\n"),
              std::string::npos);
    for (const char* path :
         {"/file/Area/nosuch.zip", "/file/..%2FArea/pack.zip", "/file/Area/..%2F..%2Forvik.ini"})
        EXPECT_NE(ShellOutput("curl -si '" + base + path + "'").find("\r\n\r\nNo such file."),
                  std::string::npos)
            << path;
    // A live page has no file.
    EXPECT_NE(ShellOutput("curl -si " + base + "/tti/102").find("That page isn't from a file."),
              std::string::npos);

    // 8 MB to a slow client, read from disk as it goes, arrives whole.
    const std::string copy = dir.path + "/big.copy";
    EXPECT_EQ(ShellOutput("curl -s --limit-rate 500K -o '" + copy + "' -w '%{http_code}' " + base +
                          "/file/Area/big.bin"),
              "200");
    const std::string sums = ShellOutput("sha256sum '" + area + "big.bin' '" + copy +
                                         "' | cut -d' ' -f1 | uniq | wc -l");
    EXPECT_EQ(sums, "1\n");
    EXPECT_EQ(ReadTextFile(copy).size(), big.size());
}

TEST_F(WebE2e, AFileGoesWholeAtFullSpeedOverPlainAndTls) {
    // Handed from the file to a plain socket, read and written over TLS: the same bytes, and
    // several at once each get theirs.
    const std::string big = NoisyBytes(6u * 1024 * 1024 + 12345);
    WriteFile(dir.path + "/files/Area/big.bin", big);
    const int https = FreeTcpPort();
    Start("", {{"https_port", https}}, "key = auto\r\ncert = auto\r\n");
    ASSERT_TRUE(WaitForLogLine(dir.path, "listening: https", 5000));
    const std::string plain = "http://127.0.0.1:" + std::to_string(port) + "/file/Area/big.bin";
    const std::string tls = "https://127.0.0.1:" + std::to_string(https) + "/file/Area/big.bin";
    std::string command;
    for (int i = 0; i < 3; ++i)
        command += "curl -s -o '" + dir.path + "/p" + std::to_string(i) + "' " + plain + " & ";
    command += "curl -sk -o '" + dir.path + "/t0' " + tls + " & wait";
    ShellOutput(command);
    for (const char* name : {"p0", "p1", "p2", "t0"})
        EXPECT_TRUE(ReadTextFile(dir.path + "/" + name) == big) << name;
    const std::string head = ShellOutput("curl -sI " + plain);
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(big.size()) + "\r\n"),
              std::string::npos)
        << head;
}

TEST_F(WebE2e, TwentyDownloadsAtOnceTakeTurnsAndEachArrivesWhole) {
    // More at once than one pass hands over in all: each pass starts where the last one's
    // share ran out, and every one of them gets the whole file.
    const std::string big = NoisyBytes(6u * 1024 * 1024 + 777);
    WriteFile(dir.path + "/files/Area/big.bin", big);
    Start();
    const std::string plain = "http://127.0.0.1:" + std::to_string(port) + "/file/Area/big.bin";
    std::string command;
    for (int i = 0; i < 20; ++i)
        command += "curl -s -o '" + dir.path + "/d" + std::to_string(i) + "' " + plain + " & ";
    ShellOutput(command + "wait");
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(ReadTextFile(dir.path + "/d" + std::to_string(i)) == big) << i;
}

TEST_F(WebE2e, AClientThatNeverReadsIsClosedAfterAMinute) {
    WriteFile(dir.path + "/files/Area/big.bin", NoisyBytes(8u * 1024 * 1024));
    Start();
    std::string out;
    EXPECT_EQ(RunProcessAndWait({"/usr/bin/python3", kSource + "/tests/e2e/web_stalled_client.py",
                                 std::to_string(port), "/file/Area/big.bin"},
                                &out),
              0)
        << out;
    // Others are served all the while and after.
    EXPECT_EQ(ShellOutput("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" +
                          std::to_string(port) + "/favicon.ico"),
              "204");
}

TEST_F(WebE2e, WebSocketClients) {
    const int https = FreeTcpPort();
    Start("", {{"https_port", https}}, "key = auto\r\ncert = auto\r\n", "max_nodes = 3\r\n");
    ASSERT_TRUE(WaitForLogLine(dir.path, "listening: https", 5000));
    std::string out;
    EXPECT_EQ(RunProcessAndWait({"/usr/bin/python3", kSource + "/tests/e2e/web_websocket.py",
                                 std::to_string(port), std::to_string(https),
                                 dir.path + "/data/tls-cert.pem", "3"},
                                &out),
              0)
        << out;
    EXPECT_TRUE(WaitForLogLine(dir.path, ": web terminal from 127.0.0.1", 1000));
    EXPECT_TRUE(WaitForLogLine(dir.path, ": telnet over a WebSocket from 127.0.0.1", 1000));
}

TEST_F(WebE2e, ChromiumOpensTheWebSockets) {
    ASSERT_TRUE(BrowserReady()) << "node, npm or chromium missing";
    Start();
    const BrowserRun run =
        RunBrowserScript("webcore_websocket.mjs", {"http://127.0.0.1:" + std::to_string(port)});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("ok "), std::string::npos) << run.output;
}

}  // namespace

// The real binary started with settings it can't use: each gets a line in the log and on the
// console naming the file and the line, a port out of range is neither tried nor shown, a
// wrong bind address is named once, and the "is up" line names the listener that failed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/e2e.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A loopback listener that holds a port, so the board finds it taken.
struct HeldPort {
    int fd = -1, port = 0;
    HeldPort() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 1) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~HeldPort() {
        if (fd >= 0) close(fd);
    }
};

TEST(SettingsCheckE2e, BadSettingsAreNamedWithTheirLineAndABadPortIsNeverTried) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const int http = FreeTcpPort(), telnet = FreeTcpPort();
    HeldPort held;
    ASSERT_GT(held.port, 0);
    // The minimal ini's [system], [network] and [tls] come first, then these sections.
    const std::string ini = WriteMinimalIni(
        dir.path, {{"http_port", http}, {"telnet_port", telnet}, {"raw_port", held.port}},
        "[netwrok]\r\n"
        "ssh_port = 2222\r\n"
        "[moderation]\r\n"
        "action = holdd\r\n"
        "[schedule]\r\n"
        "event1 = 03:30, daily, bakup\r\n"
        "event2 = 25:00, daily, backup\r\n");
    // ssh and rlogin on ports no system has, and a node count that is no number.
    std::string text = ReadTextFile(ini);
    text.replace(text.find("ssh_port = 0"), 12, "ssh_port = 70000");
    text.replace(text.find("rlogin_port = 0"), 15, "rlogin_port = 99999");
    text.replace(text.find("name = E2E Test BBS"), 19, "name = E2E Test BBS\r\nmax_nodes = lots");
    std::ofstream(ini, std::ios::binary) << text;

    ServerProcess server = StartServer(dir.path);
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs)) << CapturedStdout(dir.path);
    const std::string log = AllLogText(dir.path), console = CapturedStdout(dir.path);
    for (const std::string& line :
         {std::string("orvik.ini line 3: [system] max_nodes = \"lots\" isn't a number: 1 is used"),
          std::string("[network] ssh_port = \"70000\" isn't a port (1-65535): the listener is off"),
          std::string("[network] rlogin_port = \"99999\" isn't a port (1-65535): the listener is "
                      "off"),
          std::string("[netwrok] isn't a section the board reads: its keys are ignored"),
          std::string("[moderation] action = \"holdd\" isn't mask, hold or reject: mask is used"),
          std::string("[schedule] event1 = \"03:30, daily, bakup\": it names no action"),
          std::string("[schedule] event2 = \"25:00, daily, backup\": 25:00 isn't a time of day")}) {
        EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
        EXPECT_TRUE(Has(console, line)) << line;
    }
    EXPECT_TRUE(Has(log, "E2E Test BBS is up: 1 nodes (not listening: raw TCP (ANSI) on port " +
                             std::to_string(held.port) + ")"))
        << log;
    EXPECT_FALSE(Has(log, "70000 (in use")) << log;
    EXPECT_FALSE(Has(log, "for SSH")) << log;
    EXPECT_FALSE(Has(log, "for rlogin")) << log;
    const std::string home =
        ShellOutput("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(http) + "/");
    EXPECT_TRUE(Has(home, "E2E Test BBS")) << home;
    EXPECT_FALSE(Has(home, "70000")) << home;
    EXPECT_EQ(StopServer(server), 0);
}

TEST(SettingsCheckE2e, ABindAddressOfAnotherComputerIsNamedOnce) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string ini =
        WriteMinimalIni(dir.path, {{"telnet_port", FreeTcpPort()}, {"http_port", FreeTcpPort()}});
    std::string text = ReadTextFile(ini);
    // 192.0.2.0/24 is for documentation: never an address of this computer.
    text.replace(text.find("bind = 127.0.0.1"), 16, "bind = 192.0.2.7");
    std::ofstream(ini, std::ios::binary) << text;
    EXPECT_EQ(RunServerToEnd(dir.path, {ini, "-noconsole"}), 1);
    const std::string console = CapturedStdout(dir.path);
    EXPECT_TRUE(Has(console,
                    "can't listen on 192.0.2.7: it isn't an address of this computer "
                    "(bind in [network] of orvik.ini)"))
        << console;
    EXPECT_FALSE(Has(console, "in use, or needs more rights")) << console;
    EXPECT_TRUE(Has(console, "nothing to listen on: check the ports in orvik.ini")) << console;
}

}  // namespace

// BinkP over TLS end to end: socat with its self-signed certificate in front of binkd (the
// board calling with tls 1 goes through, with tls 2 the check fails and nothing is sent), and
// binkd calling the board's BinkP-over-TLS port through socat.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/binkd_peer.h"
#include "support/e2e.h"

namespace fs = std::filesystem;

namespace {

// Checks file transfer in both directions between a board and a binkd peer, with socat adding TLS
// on one path and carrying it on the other. The board's two outbound calls go to one TLS listener
// that passes them on to binkd as plain TCP; later binkd dials a plain port whose socat opens TLS
// to the board. Listeners and configurations must be in place before the server starts, since it
// makes its calls unprompted. Each Socat owns one background process, from constructor to
// destructor.
struct Socat {
    std::string pid;
    explicit Socat(const std::string& args) {
        pid = ShellOutput("socat " + args + " </dev/null >/dev/null 2>&1 & echo $!");
    }
    ~Socat() {
        // The stored pid still ends in echo's newline; the round trip through stoi drops it, so
        // the redirection stays on the kill command's own line.
        if (!pid.empty()) ShellOutput("kill " + std::to_string(std::stoi(pid)) + " 2>/dev/null");
    }
};

TEST(BinkpTlsE2eTest, CallsOverTlsBothWaysAndACheckedCertificateThatFails) {
    Binkd peer;
    TempFolder certs;
    const std::string key = certs.path + "/key.pem", cert = certs.path + "/cert.pem";
    int code = -1;
    ShellOutput("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + ShellQuoted(key) + " -out " +
                    ShellQuoted(cert) + " -subj /CN=127.0.0.1 -days 2 2>/dev/null",
                &code);
    ASSERT_EQ(code, 0);
    const int front = FreeTcpPort(), binkps = FreeTcpPort(), back = FreeTcpPort();
    TempFolder dir;
    const std::string& d = dir.path;
    for (const char* sub : {"/data/fido/out/21.1.1", "/data/fido/out/21.1.3"})
        fs::create_directories(d + sub);
    std::ofstream(d + "/data/fido/out/21.1.1/0000aaaa.mo0") << "over tls";
    std::ofstream(d + "/data/fido/out/21.1.3/0000bbbb.mo0") << "must stay";
    peer.Configure("21:1/100@fidonet 127.0.0.1:" + std::to_string(back) + " pw");
    peer.Serve();
    // With verify=0 this end asks the caller for no certificate, so whether a call succeeds rests
    // on the board's own check.
    Socat toBinkd("OPENSSL-LISTEN:" + std::to_string(front) +
                  ",bind=127.0.0.1,reuseaddr,fork,cert=" + cert + ",key=" + key +
                  ",verify=0 TCP:127.0.0.1:" + std::to_string(peer.port));
    Socat toBoard("TCP-LISTEN:" + std::to_string(back) +
                  ",bind=127.0.0.1,reuseaddr,fork OPENSSL:127.0.0.1:" + std::to_string(binkps) +
                  ",verify=0");
    // Both links share host, port and password, so the tls value accounts for the different
    // outcomes.
    const std::string link =
        "\nhost = 127.0.0.1\nport = " + std::to_string(front) + "\npassword = pw\npoll = 0\n";
    WriteMinimalIni(d, {},
                    "[fido]\naddress = 21:1/100@fidonet\nbinkp_port = 0\nbinkps_port = " +
                        std::to_string(binkps) + "\n[fido.link.1]\naddress = 21:1/1" + link +
                        "tls = 1\n[fido.link.2]\naddress = 21:1/3" + link + "tls = 2\n");
    std::string ini = ReadTextFile(d + "/orvik.ini");
    ini.insert(ini.find("[tls]\r\n") + 7, "key = auto\r\ncert = auto\r\n");
    std::ofstream(d + "/orvik.ini", std::ios::binary) << ini;
    ServerProcess server = StartServer(d);
    ASSERT_TRUE(WaitForLogLine(d, "is up:", kBoardUpMs));
    EXPECT_TRUE(
        WaitForLogLine(d, "listening: BinkP over TLS on port " + std::to_string(binkps), 1000))
        << AllLogText(d);
    // This text fits the call's end whatever its result; the counts are checked below, once both
    // calls have left their lines in the log.
    ASSERT_TRUE(WaitForLogLine(d, "fido: call to 21:1/1 over TLS ", 30000)) << AllLogText(d);
    ASSERT_TRUE(WaitForLogLine(d, "fido: can't reach 21:1/3 at 127.0.0.1:", 30000))
        << AllLogText(d);
    const std::string log = AllLogText(d);
    EXPECT_NE(log.find("fido: call to 21:1/1 over TLS done: 1 sent, 0 received"), std::string::npos)
        << log;
    EXPECT_EQ(ReadTextFile(peer.dir.path + "/in/0000aaaa.mo0"), "over tls");
    EXPECT_TRUE(fs::exists(d + "/data/fido/out/21.1.3/0000bbbb.mo0"));
    EXPECT_FALSE(fs::exists(peer.dir.path + "/in/0000bbbb.mo0"));
    EXPECT_EQ(log.find("session with 21:1/3"), std::string::npos);

    std::ofstream(peer.dir.path + "/tls.txt") << "back over tls";
    // The name is net and node in hex: 21:1/100 gives 0001 and 0064, as 100 is 0x64. The file
    // holds the path of what to send.
    std::ofstream(peer.dir.path + "/outb/00010064.flo") << peer.dir.path + "/tls.txt\n";
    EXPECT_EQ(peer.Poll("21:1/100"), 0) << peer.Log();
    // The board must have logged the end of the call before its inbound file is read.
    EXPECT_TRUE(WaitForLogLine(d, "fido: call from 21:1/1@fidonet done: 0 sent, 1 received", 10000))
        << AllLogText(d);
    EXPECT_EQ(ReadTextFile(d + "/data/fido/in/tls.txt"), "back over tls");
    EXPECT_EQ(StopServer(server), 0);
}

}  // namespace

// Large display files reach callers whole over real sockets: a 10 MB .ans welcome screen to a
// raw caller (UTF-8) and a telnet caller (CP437, so every byte 255 is doubled), checked byte
// for byte, with the log-on prompt after the file's last byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/e2e.h"

namespace {

const std::string ESC = "\x1b";
const std::string kBegin = "BEGIN-OF-ART", kEnd = "END-OF-ART";

// One line of art: CP437 shades and a block, a no-break space (byte 255), colour codes, and
// both line ends (CR LF, then a lone LF that goes out as CR LF).
const std::string kUnit = "Row \xb1\xdb\xff " + ESC + "[1;33mlit" + ESC + "[0m\r\nnext\n";

std::string Repeat(const std::string& unit, size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (size_t k = 0; k < times; ++k) s += unit;
    return s;
}

// Reads until the needle arrives, searching only what is new (the screen is megabytes long).
bool ReadUntilLarge(TcpClient& client, const std::string& needle, int timeoutMs) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(timeoutMs);
    size_t searched = 0;
    while (true) {
        size_t from = searched > needle.size() ? searched - needle.size() : 0;
        if (client.received.find(needle, from) != std::string::npos) return true;
        searched = client.received.size();
        int left =
            static_cast<int>(duration_cast<milliseconds>(until - steady_clock::now()).count());
        if (left <= 0 || !client.ReadSome(left)) return false;
    }
}

std::string Between(const std::string& s, const std::string& a, const std::string& b) {
    size_t from = s.find(a);
    if (from == std::string::npos) return "";
    from += a.size();
    size_t to = s.find(b, from);
    return to == std::string::npos ? "" : s.substr(from, to - from);
}

TEST(DisplayStreamE2e, TenMegabyteWelcomeReachesRawAndTelnetCallersWhole) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const int telnet = FreeTcpPort(), raw = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"telnet_port", telnet}, {"raw_port", raw}});
    std::filesystem::create_directories(dir.path + "/screens");
    const size_t times = 10 * 1024 * 1024 / kUnit.size();
    std::ofstream(dir.path + "/screens/welcome.ans", std::ios::binary)
        << kBegin << Repeat(kUnit, times) << kEnd << "\x1aSAUCE00";
    ServerProcess server = StartServer(dir.path);
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));

    struct Case {
        const char* name;
        int port;
        std::string answer;  // to the probes, or empty: wait for the question
        std::string pick;    // the answer to the question
        std::string unit;    // what one unit of art becomes
    };
    const Case cases[] = {
        {"raw, UTF-8", raw, ESC + "[24;80R", "",
         "Row \u2592\u2588\u00a0 " + ESC + "[1;33mlit" + ESC + "[0m\r\nnext\r\n"},
        {"telnet, CP437", telnet, "", "1",
         "Row \xb1\xdb\xff\xff " + ESC + "[1;33mlit" + ESC + "[0m\r\nnext\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpClient client;
        ASSERT_TRUE(client.Connect(c.port, 2000));
        ASSERT_TRUE(client.ReadUntil("\x1b[16t", 3000));
        if (!c.answer.empty()) {
            ASSERT_TRUE(client.Send(c.answer));
        }
        if (!c.pick.empty()) {
            ASSERT_TRUE(client.ReadUntil("WHICH? ", 5000));
            ASSERT_TRUE(client.Send(c.pick));
        }
        ASSERT_TRUE(ReadUntilLarge(client, kBegin, 5000));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(ReadUntilLarge(client, kEnd, 120000))
            << client.received.size() << " bytes came";
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %zu bytes of art in %.2f s\n", c.name, client.received.size(), seconds);
        ASSERT_TRUE(ReadUntilLarge(client, "Your handle: ", 5000));
        const std::string art = Between(client.received, kBegin, kEnd);
        EXPECT_TRUE(art == Repeat(c.unit, times)) << "the art differs (" << art.size() << " bytes)";
        EXPECT_GT(client.received.find("Your handle: "), client.received.find(kEnd))
            << "the prompt comes after the file's last byte";
    }
    EXPECT_EQ(StopServer(server), 0);
}

}  // namespace

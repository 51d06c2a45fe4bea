// Two boards linked over BinkP, end to end: a packet already in the first board's inbound when
// it starts is tossed at once, with no call, and the CP437 echomail in it (no CHRS line, as
// older systems write it) reaches the second board on the first board's call whole, its names
// and text in UTF-8 and saying so.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/binkd_peer.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace fs = std::filesystem;

namespace {

TEST(FidoBoardsE2eTest, APacketWaitingAtStartIsTossedAndItsCp437TextReachesTheNextBoardWhole) {
    Board alpha;  // 21:1/100: its link 21:1/1 wrote the packet; it calls 21:1/2
    Board beta;   // 21:1/2
    const int alphaBinkp = FreeTcpPort(), betaBinkp = FreeTcpPort();
    ASSERT_TRUE(
        beta.Start("[fido]\naddress = 21:1/2@fidonet\nbinkp_port = " + std::to_string(betaBinkp) +
                   "\n[fido.link.1]\naddress = 21:1/100\npassword = ab\n"
                   "[fido.areas]\nGENERAL = General\n"));
    const std::string in = alpha.dir.path + "/data/fido/in/";
    fs::create_directories(in);
    int code = -1;
    ShellOutput(PythonScript("fido_packet_write.py") + " --cp437 " +
                    ShellQuoted(in + "0000beef.pkt") + " 21:1/1 21:1/100 pw " +
                    ShellQuoted("GENERAL|All|Ren\xc3\xa9"
                                "e|Caf\xc3\xa9 cr\xc3\xa8me|21:1/1 "
                                "00000abc|Voil\xc3\xa0, d\xc3\xa9j\xc3\xa0 vu."),
                &code);
    ASSERT_EQ(code, 0);
    ASSERT_NE(ReadTextFile(in + "0000beef.pkt")
                  .find("Ren\x82"
                        "e"),
              std::string::npos);
    ASSERT_TRUE(alpha.Start(
        "[fido]\naddress = 21:1/100@fidonet\nbinkp_port = " + std::to_string(alphaBinkp) +
        "\n[fido.link.1]\naddress = 21:1/1\n[fido.link.2]\naddress = "
        "21:1/2\nhost = 127.0.0.1\nport = " +
        std::to_string(betaBinkp) +
        "\npassword = ab\npoll = 0\n[fido.areas]\nGENERAL = General\n"));
    const std::string row =
        "SELECT a.name || '|' || m.fromname || '|' || m.subject || '|' || substr(m.body, 1, "
        "instr(m.body, char(10)) - 1) FROM messages m JOIN areas a ON a.id = m.area WHERE "
        "m.msgid = '21:1/1 00000abc'";
    const std::string stored =
        "General|Ren\xc3\xa9"
        "e|Caf\xc3\xa9 cr\xc3\xa8me|Voil\xc3\xa0, d\xc3\xa9j\xc3\xa0 vu.\n";
    // In its area before any call: the first call waits 10 s after the start.
    std::string logThen;
    ASSERT_TRUE(WaitUntil(
        [&] {
            logThen = alpha.Log();
            return !BoardSql(alpha.dir.path, row).empty();
        },
        8000))
        << alpha.Log();
    EXPECT_EQ(logThen.find("fido: call"), std::string::npos) << logThen;
    EXPECT_EQ(BoardSql(alpha.dir.path, row), stored);
    EXPECT_FALSE(fs::exists(in + "0000beef.pkt"));

    ASSERT_TRUE(WaitForLogLine(beta.dir.path,
                               "fido: call from 21:1/100@fidonet done: 0 sent, 1 received", 40000))
        << alpha.Log() << beta.Log();
    ASSERT_TRUE(WaitUntil([&] { return !BoardSql(beta.dir.path, row).empty(); }, 10000))
        << beta.Log();
    EXPECT_EQ(BoardSql(beta.dir.path, row), stored);
}

}  // namespace

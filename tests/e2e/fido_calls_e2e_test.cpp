// The board's own calls end to end with binkd: crash mail to a nodelisted node that isn't a
// link (delivered by the board's call; the node calling in gets none of it), and a file
// hatched by `orvik -hatch` going out with its TIC on the next call.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/binkd_peer.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace fs = std::filesystem;

namespace {

std::string NetmailRow(const std::string& subject) {
    return "INSERT INTO netmail_out(fromuser, fromname, toname, toaddr, subject, body, made, "
           "sent) VALUES(1, 'Ann', 'Tom', '21:3/4', '" +
           subject + "', 'Straight to you', strftime('%s', 'now'), 0)";
}

TEST(FidoCallsE2eTest, CrashMailLeavesOnlyOnTheBoardsOwnCall) {
    Binkd node("21:3/4");
    Board board;
    const std::string& d = board.dir.path;
    const int binkpPort = FreeTcpPort();
    std::ofstream(d + "/NODELIST.001") << "Zone,21,Z,Here,Z,-,300,CM\r\nHost,3,Net,There,H,-,300,"
                                          "CM\r\n,4,Tom,There,Tom,-,300,CM,IBN:127.0.0.1:"
                                       << node.port << "\r\n";
    node.Configure("21:1/100@fidonet 127.0.0.1:" + std::to_string(binkpPort));
    node.Serve();
    ASSERT_TRUE(board.Start(
        "[fido]\naddress = 21:1/100@fidonet\nbinkp_port = " + std::to_string(binkpPort) +
        "\nnodelist = " + d + "/NODELIST.*\n[fido.link.1]\naddress = 21:1/1\n"));
    BoardSql(d, NetmailRow("First"));
    ASSERT_TRUE(WaitForLogLine(d, "fido: crash mail to 21:3/4 delivered", 40000)) << board.Log();
    const std::string log = board.Log();
    EXPECT_NE(log.find("fido: call to 21:3/4 (crash) done: 1 sent, 0 received"), std::string::npos)
        << log;
    EXPECT_EQ(BoardSql(d, "SELECT via, delivered > 0 FROM netmail_out"), "21:3/4|1\n");
    // Without a password for the board, binkd keeps what it gets in its non-secure inbound.
    EXPECT_EQ(RegularFilesIn(node.dir.path + "/insec").size(), 1u);
    EXPECT_FALSE(fs::exists(d + "/data/fido/out/direct/21.3.4"));

    // The node unreachable: its next netmail waits; calling in, it collects none of it.
    const std::string pid = ReadTextFile(node.dir.path + "/binkd.pid");
    ShellOutput("kill " + std::to_string(std::stoi(pid)));
    WaitUntil([&] { return !fs::exists(node.dir.path + "/binkd.pid"); }, 5000);
    BoardSql(d, NetmailRow("Second"));
    ASSERT_TRUE(WaitForLogLine(d, "fido: can't reach 21:3/4 at 127.0.0.1:", 40000)) << board.Log();
    const std::string folder = d + "/data/fido/out/direct/21.3.4";
    ASSERT_EQ(RegularFilesIn(folder).size(), 1u);
    EXPECT_EQ(node.Poll("21:1/100"), 0) << node.Log();
    ASSERT_TRUE(WaitForLogLine(d, "fido: call from 21:3/4@fidonet done: 0 sent, 0 received", 10000))
        << board.Log();
    EXPECT_EQ(RegularFilesIn(folder).size(), 1u);
    EXPECT_EQ(RegularFilesIn(node.dir.path + "/in").size(), 0u);
    EXPECT_EQ(RegularFilesIn(node.dir.path + "/insec").size(), 1u);
    EXPECT_EQ(BoardSql(d, "SELECT subject, delivered FROM netmail_out WHERE subject = 'Second'"),
              "Second|0\n");
}

TEST(FidoCallsE2eTest, AHatchedFileGoesOutWithItsTicOnTheNextCall) {
    Binkd peer;
    TempFolder dir;
    const std::string& d = dir.path;
    const int binkpPort = FreeTcpPort();
    peer.Configure("21:1/100@fidonet 127.0.0.1:" + std::to_string(binkpPort) + " pw");
    peer.Serve();
    const std::string ini =
        "[fido]\naddress = 21:1/100@fidonet\nbinkp_port = " + std::to_string(binkpPort) +
        "\n[fido.link.1]\naddress = 21:1/1\nhost = 127.0.0.1\nport = " + std::to_string(peer.port) +
        "\npassword = pw\npoll = 0\n";
    WriteMinimalIni(d, {}, ini);
    std::ofstream(d + "/new.zip") << "hatched here";
    ToolRun run = RunTool(d, {"-hatch", "files", d + "/new.zip", "Made on this board"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("Hatched new.zip into FILES: it goes out on the next calls.\n"),
              std::string::npos)
        << run.out;
    const auto waiting = RegularFilesIn(d + "/data/fido/out/21.1.1");
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].substr(8), ".tic");
    EXPECT_EQ(waiting[1], "new.zip");
    EXPECT_EQ(ReadTextFile(d + "/files/files/FILES.BBS"),
              "new.zip       Made on this board [FILES]\n");
    run = RunTool(d, {"-hatch", "files", d + "/none.zip"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("There's no " + d + "/none.zip\n"), std::string::npos) << run.out;

    ServerProcess server = StartServer(d);
    ASSERT_TRUE(WaitForLogLine(d, "is up:", kBoardUpMs));
    ASSERT_TRUE(WaitForLogLine(d, "fido: call to 21:1/1 ", 30000)) << AllLogText(d);
    EXPECT_NE(AllLogText(d).find("fido: call to 21:1/1 done: 2 sent, 0 received"),
              std::string::npos);
    EXPECT_EQ(ReadTextFile(peer.dir.path + "/in/new.zip"), "hatched here");
    const std::string tic = ReadTextFile(peer.dir.path + "/in/" + waiting[0]);
    EXPECT_NE(tic.find("Area FILES\r\nOrigin 21:1/100\r\nFrom 21:1/100\r\nTo 21:1/1\r\n"
                       "File new.zip\r\nDesc Made on this board\r\nSize 12\r\n"),
              std::string::npos)
        << tic;
    EXPECT_NE(tic.find("\r\nPw pw\r\n"), std::string::npos);
    EXPECT_EQ(StopServer(server), 0);
}

}  // namespace

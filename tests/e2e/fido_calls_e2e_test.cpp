// The board's own calls end to end with binkd: crash mail to a nodelisted node that isn't a
// link (delivered by the board's call; the node calling in gets none of it), files hatched by
// `orvik -hatch` (one with a space in its name) going out with their TICs on the next call,
// and an immediate link that keeps failing called at growing intervals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/binkd_peer.h"
#include "platform/clock.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace fs = std::filesystem;

namespace {

// Builds the INSERT for one unsent netmail (sent = 0) from user 1 to Tom at 21:3/4. The subject
// goes between the SQL quotes as it is, so it must hold no single quote, and the tests tell their
// two mails apart by it.
std::string NetmailRow(const std::string& subject) {
    return "INSERT INTO netmail_out(fromuser, fromname, toname, toaddr, subject, body, made, "
           "sent) VALUES(1, 'Ann', 'Tom', '21:3/4', '" +
           subject + "', 'Straight to you', strftime('%s', 'now'), 0)";
}

TEST(FidoCallsE2eTest, CrashMailLeavesOnlyOnTheBoardsOwnCall) {
    // The board's only link is 21:1/1, so it can learn where this node listens only from the
    // nodelist written below.
    Binkd node("21:3/4");
    Board board;
    const std::string& d = board.dir.path;
    const int binkpPort = FreeTcpPort();
    // The last line belongs to Host 3 in Zone 21, which makes it 21:3/4. Its IBN flag carries the
    // address and port this binkd serves on, so a crash call ends up here.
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
    // via names the node itself, so the mail took no other system's route. delivered stays 0 until
    // a call has succeeded, as the second mail shows further down.
    EXPECT_EQ(BoardSql(d, "SELECT via, delivered > 0 FROM netmail_out"), "21:3/4|1\n");
    // Without a password for the board, binkd keeps what it gets in its non-secure inbound.
    EXPECT_EQ(RegularFilesIn(node.dir.path + "/insec").size(), 1u);
    // Waiting crash mail lies in a folder named after the address, with dots for its punctuation.
    // The folder goes once its mail is delivered.
    EXPECT_FALSE(fs::exists(d + "/data/fido/out/direct/21.3.4"));

    // The node unreachable: its next netmail waits; calling in, it collects none of it.
    const std::string pid = ReadTextFile(node.dir.path + "/binkd.pid");
    // stoi keeps only the number from the pid file, so a line break after it can't cut the shell
    // command short.
    ShellOutput("kill " + std::to_string(std::stoi(pid)));
    // The vanished pid file is the sign that binkd has stopped. A second mail made before that
    // could still be delivered, and the rest of the test needs it to fail.
    WaitUntil([&] { return !fs::exists(node.dir.path + "/binkd.pid"); }, 5000);
    BoardSql(d, NetmailRow("Second"));
    ASSERT_TRUE(WaitForLogLine(d, "fido: can't reach 21:3/4 at 127.0.0.1:", 40000)) << board.Log();
    const std::string folder = d + "/data/fido/out/direct/21.3.4";
    ASSERT_EQ(RegularFilesIn(folder).size(), 1u);
    // Poll makes the node the caller, which works although its server is stopped. An exit code of
    // 0 shows the session itself went well, so the missing mail was withheld and not lost to a
    // broken call.
    EXPECT_EQ(node.Poll("21:1/100"), 0) << node.Log();
    ASSERT_TRUE(WaitForLogLine(d, "fido: call from 21:3/4@fidonet done: 0 sent, 0 received", 10000))
        << board.Log();
    EXPECT_EQ(RegularFilesIn(folder).size(), 1u);
    EXPECT_EQ(RegularFilesIn(node.dir.path + "/in").size(), 0u);
    // The one file here is still the first mail's, so nothing of the second arrived under either
    // inbound.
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
    // FILES is the one file echo listed, and autocreate is 0, the setting under which NOSUCH is
    // refused below.
    const std::string ini =
        "[fido]\naddress = 21:1/100@fidonet\nautocreate = 0\nbinkp_port = " +
        std::to_string(binkpPort) +
        "\n[fido.link.1]\naddress = 21:1/1\nhost = 127.0.0.1\nport = " + std::to_string(peer.port) +
        "\npassword = pw\npoll = 0\n[fido.fileareas]\nFILES = files\n";
    // Only the ini is written here. The board isn't started until all the hatching is done, so the
    // files must wait on disk between separate runs of the tool.
    WriteMinimalIni(d, {}, ini);
    std::ofstream(d + "/new.zip") << "hatched here";
    ToolRun run = RunTool(d, {"-hatch", "files", d + "/new.zip", "Made on this board"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("Hatched new.zip into FILES: it goes out on the next calls.\n"),
              std::string::npos)
        << run.out;
    // A name with a space, hatched twice: one FILES.BBS line, the second description.
    std::ofstream(d + "/my file.txt") << "spaced out";
    for (const char* desc : {"First words", "Second thoughts"}) {
        run = RunTool(d, {"-hatch", "files", d + "/my file.txt", desc});
        EXPECT_EQ(run.code, 0) << run.out;
    }
    EXPECT_NE(run.out.find("Hatched my file.txt into FILES"), std::string::npos) << run.out;
    const auto waiting = RegularFilesIn(d + "/data/fido/out/21.1.1");
    // Three hatches leave four files: new.zip and my file.txt, each with one TIC. The repeat of my
    // file.txt changed its FILES.BBS line but queued no second TIC.
    ASSERT_EQ(waiting.size(), 4u) << ::testing::PrintToString(waiting);
    // The TICs have eight characters before the extension and are expected ahead of the two named
    // files. substr(8) throws on a shorter name such as the seven characters of new.zip, so the
    // count and the order both matter here.
    EXPECT_EQ(waiting[0].substr(8), ".tic");
    EXPECT_EQ(waiting[1].substr(8), ".tic");
    EXPECT_EQ(waiting[2], "my file.txt");
    EXPECT_EQ(waiting[3], "new.zip");
    // Descriptions start after 14 characters: new.zip takes 7 and gets 7 spaces, my file.txt takes
    // 11 and gets 3.
    EXPECT_EQ(ReadTextFile(d + "/files/files/FILES.BBS"),
              "new.zip       Made on this board [FILES]\nmy file.txt   Second thoughts [FILES]\n");
    run = RunTool(d, {"-hatch", "files", d + "/none.zip"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("There's no " + d + "/none.zip\n"), std::string::npos) << run.out;
    // An echo that isn't carried: nothing copied, and it says so.
    run = RunTool(d, {"-hatch", "nosuch", d + "/new.zip"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("fido: file echo NOSUCH isn't carried here: new.zip wasn't hatched"),
              std::string::npos)
        << run.out;
    // A refused hatch mustn't be reported as a file from another system would be, nor leave its
    // copy or TIC in the inbound.
    EXPECT_EQ(run.out.find("left in the inbound"), std::string::npos) << run.out;
    EXPECT_TRUE(RegularFilesIn(d + "/data/fido/in").empty());

    ServerProcess server = StartServer(d);
    ASSERT_TRUE(WaitForLogLine(d, "is up:", kBoardUpMs));
    ASSERT_TRUE(WaitForLogLine(d, "fido: call to 21:1/1 ", 30000)) << AllLogText(d);
    // The 4 are the two files and their two TICs, and the link's outbound folder must be empty
    // afterwards.
    EXPECT_NE(AllLogText(d).find("fido: call to 21:1/1 done: 4 sent, 0 received"),
              std::string::npos)
        << AllLogText(d);
    EXPECT_TRUE(RegularFilesIn(d + "/data/fido/out/21.1.1").empty());
    // Both sides know the password pw, so the files land in binkd's in folder and not in insec as
    // in the test above.
    EXPECT_EQ(ReadTextFile(peer.dir.path + "/in/new.zip"), "hatched here");
    EXPECT_EQ(ReadTextFile(peer.dir.path + "/in/my file.txt"), "spaced out");
    std::string tics;
    // Which TIC belongs to which file isn't known from its name, so both are joined and searched
    // as one text.
    for (size_t i : {size_t(0), size_t(1)})
        tics += ReadTextFile(peer.dir.path + "/in/" + waiting[i]);
    // Size is the byte count of the file: "hatched here" is 12 and "spaced out" further down is
    // 10.
    EXPECT_NE(tics.find("Area FILES\r\nOrigin 21:1/100\r\nFrom 21:1/100\r\nTo 21:1/1\r\n"
                        "File new.zip\r\nDesc Made on this board\r\nSize 12\r\n"),
              std::string::npos)
        << tics;
    // The TIC keeps the first description, since the second hatch only renewed FILES.BBS.
    EXPECT_NE(tics.find("\r\nFile my file.txt\r\nDesc First words\r\nSize 10\r\n"),
              std::string::npos)
        << tics;
    EXPECT_NE(tics.find("\r\nPw pw\r\n"), std::string::npos);
    EXPECT_EQ(StopServer(server), 0);
}

TEST(FidoCallsE2eTest, AnImmediateLinkWithTheWrongPasswordIsCalledLessAndLessOften) {
    Binkd peer;
    Board board;
    const std::string out = board.dir.path + "/data/fido/out/21.1.1/";
    fs::create_directories(out);
    // The waiting file is there before the board starts, so the immediate link has a reason to be
    // called from the outset.
    std::ofstream(out + "0000abcd.mo0") << "waiting";
    const int binkpPort = FreeTcpPort();
    peer.Configure("21:1/100@fidonet 127.0.0.1:" + std::to_string(binkpPort) + " Right");
    peer.Serve();
    ASSERT_TRUE(board.Start(
        "[fido]\naddress = 21:1/100@fidonet\nbinkp_port = " + std::to_string(binkpPort) +
        "\n[fido.link.1]\naddress = 21:1/1\nhost = 127.0.0.1\nport = " + std::to_string(peer.port) +
        "\npassword = Wrong\npoll = 0\n"
        "immediate = 1\n"));
    // When each failed call's line shows, as this test sees it.
    const std::string failed = "fido: call to 21:1/1 failed";
    std::vector<int64_t> seen;
    const int64_t start = TickMs();
    while (seen.size() < 3 && TickMs() - start < 60000) {
        // The whole log is counted on each pass and one time is added for each new line, so a time
        // is late by about one 50 ms sleep at most. Gaps of 5 s and 10 s fit well within the 60 s
        // limit.
        const size_t calls = static_cast<size_t>(CountOf(board.Log(), failed));
        while (seen.size() < calls) seen.push_back(TickMs());
        SleepMs(50);
    }
    ASSERT_EQ(seen.size(), 3u) << board.Log();
    // The first retry 5 s after the first call, as ever; the next one twice that.
    const int64_t first = seen[1] - seen[0], second = seen[2] - seen[1];
    // The limits leave room around 5 s and 10 s on a slow machine. The last one demands real
    // growth: after a first gap of 5000 ms the second must be at least 8000 ms, and after 8000 ms
    // at least 11000 ms.
    EXPECT_GE(first, 4000) << board.Log();
    EXPECT_LT(first, 9000) << board.Log();
    EXPECT_GE(second, 9000) << board.Log();
    EXPECT_GE(second, first + 3000) << board.Log();
    // Failed calls mustn't use up the mail: it's still there for a call that succeeds.
    EXPECT_TRUE(fs::exists(out + "0000abcd.mo0"));
}

}  // namespace

// BinkP end to end: the real board and Debian's binkd as each other's link on loopback. The
// board calls binkd (CRAM-MD5) and sends a bundle; binkd polls the board with echomail,
// netmail and a file echo, which the board tosses, files and passes on to a second link; a
// wrong password moves nothing; binkd without CRAM-MD5 still links with the plain password;
// file names with spaces and letters beyond ASCII travel both ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/binkd_peer.h"
#include "platform/clock.h"
#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(BinkpE2eTest, TheBoardCallsBinkdAndItsBundleArrivesWhole) {
    Binkd peer;
    Board board;
    const std::string out = board.dir.path + "/data/fido/out/21.1.1/";
    // The link's folder is its address with dots: 21:1/1 becomes 21.1.1. The bundle is put there
    // before the board starts.
    fs::create_directories(out);
    std::string bundle;
    // The pattern repeats every 251 bytes. As 251 is prime, no block size that is a power of two
    // lines up with it, so a lost or repeated block changes the content.
    for (int i = 0; i < 30000; ++i) bundle += char((i * 7919) % 251);
    std::ofstream(out + "0000abcd.mo0", std::ios::binary) << bundle;
    // A file still being written must be neither sent nor removed: the log below counts 1 file,
    // and this one is still there at the end.
    std::ofstream(out + "0000abce.mo0.tmp") << "being written";
    const int binkpPort = FreeTcpPort();
    peer.Configure("21:1/100@fidonet 127.0.0.1:" + std::to_string(binkpPort) + " Se-cret");
    // binkd has to listen before the board starts, or the board's first call would find nobody.
    peer.Serve();
    ASSERT_TRUE(board.Start(
        "[fido]\naddress = 21:1/100@fidonet\nbinkp_port = " + std::to_string(binkpPort) +
        "\n[fido.link.1]\naddress = 21:1/1\nhost = 127.0.0.1\nport = " + std::to_string(peer.port) +
        "\npassword = Se-cret\npoll = 0\n"));
    EXPECT_TRUE(WaitForLogLine(
        board.dir.path, "listening: BinkP (FidoNet 21:1/100) on port " + std::to_string(binkpPort),
        1000));
    // The text stops short of "done", so the wait is for the call's line alone and the checks
    // below judge how it ended.
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "fido: call to 21:1/1 ", 30000)) << board.Log();
    EXPECT_NE(board.Log().find("fido: session with 21:1/1 (we called): 1 file to send"),
              std::string::npos);
    EXPECT_NE(board.Log().find("fido: call to 21:1/1 done: 1 sent, 0 received"), std::string::npos)
        << board.Log();
    EXPECT_NE(peer.Log().find("pwd protected session (MD5)"), std::string::npos) << peer.Log();
    EXPECT_EQ(ReadTextFile(peer.dir.path + "/in/0000abcd.mo0"), bundle);
    // The bundle is gone from the outbound folder once binkd has it.
    EXPECT_EQ(RegularFilesIn(out), std::vector<std::string>{"0000abce.mo0.tmp"});
}

class BinkdPollsTest : public ::testing::Test {
  protected:
    Binkd peer;
    Board board;
    int binkpPort = FreeTcpPort();
    std::string dir;
    void SetUp() override {
        dir = board.dir.path;
        // Link 1 is the binkd peer. Link 2 is given no host, and what is passed on to it is read
        // from its outbound folder by the test. The echo tag GENERAL is tied to the board's area
        // General.
        const std::string ini = "[system]\nfiles_dir = " + dir +
                                "/files/\n[fido]\naddress = 21:1/100@fidonet\nbinkp_port = " +
                                std::to_string(binkpPort) +
                                "\n[fido.link.1]\naddress = 21:1/1\npassword = Se-cret\n"
                                "[fido.link.2]\naddress = 21:1/2\nareas = GENERAL\n"
                                "fileareas = FILES\n[fido.areas]\nGENERAL = General\n";
        ASSERT_TRUE(board.StartSeeded(
            [](BoardDb& db) {
                db.User(1, "Boss", 200);
                // Ann is user 2, which is the touser expected of the netmail.
                db.User(2, "Ann", 20);
            },
            ini));
    }
    std::string Node(const std::string& password) {
        return "21:1/100@fidonet 127.0.0.1:" + std::to_string(binkpPort) + " " + password;
    }
    // binkd finds its work by file name: net and node of the target in hex, so 00010064 is 1/100
    // (0x64 = 100). ".out" is a packet to send and ".flo" a list of files, one path a line.
    void Outbound(const std::string& name, const std::string& bytes) {
        std::ofstream(peer.dir.path + "/outb/" + name, std::ios::binary) << bytes;
    }
    // Each message is area|to|from|subject|message id|body, with "/" for a line break in the body.
    // An empty area makes it netmail.
    void Packet(const std::vector<std::string>& messages) {
        std::string args;
        for (const std::string& m : messages) args += " " + ShellQuoted(m);
        int code = -1;
        ShellOutput(PythonScript("fido_packet_write.py") + " " +
                        ShellQuoted(peer.dir.path + "/outb/00010064.out") +
                        " 21:1/1 21:1/100 Se-cret" + args,
                    &code);
        ASSERT_EQ(code, 0);
    }
};

TEST_F(BinkdPollsTest, EchomailNetmailAndAFileEchoAreTossedAndPassedOn) {
    peer.Configure(Node("Se-cret"));
    Packet({"GENERAL|All|Bob Peer|Hello all|21:1/1 00000001|First line/Second line",
            "|Ann|Bob Peer|For Ann|21:1/1 00000002|Netmail body"});
    // A file echo: its file and TIC, sent and then deleted by binkd.
    const std::string data = "file echo payload\n";
    // The payload is 18 bytes with its line feed, the "18B" expected in the board's log.
    std::ofstream(peer.dir.path + "/echo.zip") << data;
    const std::string crc = ShellOutput(
        "/usr/bin/python3 -c 'import zlib,sys; print(\"%08X\" % "
        "zlib.crc32(open(sys.argv[1],\"rb\").read()))' " +
        ShellQuoted(peer.dir.path + "/echo.zip"));
    // The first 8 characters of crc are the hex digits without the line feed Python prints. Pw is
    // in lower case although the link's password is Se-cret, and the file must be accepted all the
    // same.
    std::ofstream(peer.dir.path + "/echo.tic")
        << "Area FILES\r\nFile echo.zip\r\nDesc A file from afar\r\nCrc " << crc.substr(0, 8)
        << "\r\nFrom 21:1/1\r\nPw se-cret\r\nOrigin 21:1/1\r\n"
        << "Path 21:1/1 1 x UTC\r\nSeenby 21:1/1\r\n";
    Outbound("00010064.flo", "^" + peer.dir.path + "/echo.zip\n^" + peer.dir.path + "/echo.tic\n");
    ASSERT_EQ(peer.Poll("21:1/100"), 0) << peer.Log();
    // The three files are the packet, echo.zip and echo.tic.
    ASSERT_TRUE(
        WaitForLogLine(dir, "fido: call from 21:1/1@fidonet done: 0 sent, 3 received", 10000))
        << board.Log();
    // The bundle for link 2 is made after the session, so the log, the database and the outbound
    // folder are looked at only once this line is there.
    ASSERT_TRUE(WaitForLogLine(dir, "fido: bundle for 21:1/2", 10000)) << board.Log();
    const std::string log = board.Log();
    EXPECT_NE(peer.Log().find("pwd protected session (MD5)"), std::string::npos);
    EXPECT_NE(log.find("fido: file echo FILES: echo.zip (18B) into files, on to 1 link"),
              std::string::npos)
        << log;
    // Line feeds in the body become "/" to keep the row on one line; the last "\n" is sqlite3's
    // own.
    EXPECT_EQ(
        BoardSql(dir,
                 "SELECT a.name || '|' || m.fromname || '|' || m.subject || '|' || "
                 "replace(m.body, char(10), '/') FROM messages m JOIN areas a ON a.id = m.area "
                 "WHERE m.msgid LIKE '21:1/1 %'"),
        "General|Bob Peer|Hello all|First line/Second line/--- writer/ * Origin: A peer "
        "(21:1/1)\n");
    // Ann is found by her name in the packet, and the sender's address is kept both in the shown
    // name and as the reply address.
    EXPECT_EQ(BoardSql(dir,
                       "SELECT touser || '|' || fromname || '|' || body || '|' || replyaddr "
                       "FROM mail"),
              "2|Bob Peer (21:1/1)|Netmail body|Bob Peer@21:1/1\n");
    EXPECT_EQ(ReadTextFile(dir + "/files/files/echo.zip"), data);
    EXPECT_EQ(ReadTextFile(dir + "/files/files/FILES.BBS"),
              "echo.zip      A file from afar [FILES]\n");

    // 1/2 carries the echo and the file echo: its bundle and the TIC.
    const std::string out2 = dir + "/data/fido/out/21.1.2/";
    std::string bundle, tic;
    for (const std::string& name : RegularFilesIn(out2)) {
        // A bundle's name has 8 characters, a dot and 3 more, like 0000abcd.mo0. A TIC with an
        // 8-character stem is 12 long as well, so an extension starting with "ti" is left out.
        if (name.size() == 12 && name[8] == '.' && name.substr(9, 2) != "ti") bundle = name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".tic") tic = name;
    }
    ASSERT_FALSE(bundle.empty()) << ::testing::PrintToString(RegularFilesIn(out2));
    const std::string lines =
        ShellOutput(PythonScript("fido_bundle_lines.py") + " " + ShellQuoted(out2 + bundle));
    EXPECT_NE(lines.find("MSG 1/100 -> 1/2 All|Bob Peer|Hello all\nAREA:GENERAL\n"),
              std::string::npos)
        << lines;
    // SEEN-BY names the net once, so "1/1 2 100" means 1/1, 1/2 and 1/100. The path gains the
    // board after the peer.
    EXPECT_NE(lines.find("\nSEEN-BY: 1/1 2 100\n@PATH: 1/1 1/100\n"), std::string::npos) << lines;
    ASSERT_FALSE(tic.empty());
    const std::string ticText = ReadTextFile(out2 + tic);
    EXPECT_NE(ticText.find("To 21:1/2\r\nFile echo.zip\r\n"), std::string::npos) << ticText;
    // The board adds its own Path line after the one that came in, and below adds itself and link
    // 2 to the Seenby lines, so that the file is not sent round in circles.
    EXPECT_NE(ticText.find("Path 21:1/1 1 x UTC\r\nPath 21:1/100 "), std::string::npos);
    EXPECT_NE(ticText.find("Seenby 21:1/1\r\nSeenby 21:1/100\r\nSeenby 21:1/2\r\n"),
              std::string::npos);
    EXPECT_EQ(ReadTextFile(out2 + "echo.zip"), data);

    // The same packet again adds nothing.
    Packet({"GENERAL|All|Bob Peer|Hello all|21:1/1 00000001|First line/Second line",
            "|Ann|Bob Peer|For Ann|21:1/1 00000002|Netmail body"});
    ASSERT_EQ(peer.Poll("21:1/100"), 0);
    // The second wait goes by the counts alone, in case the packet is logged under another name
    // than the one it was sent with.
    ASSERT_TRUE(WaitForLogLine(dir, "fido: 00010064.pkt: 2 messages, 0 new", 10000) ||
                WaitUntil([&] { return CountOf(board.Log(), ": 2 messages, 0 new") > 0; }, 5000))
        << board.Log();
    // The message ids are the same as in the first packet, so both counts stay at 1.
    EXPECT_EQ(BoardSql(dir, "SELECT COUNT(*) FROM messages WHERE msgid LIKE '21:1/1 %'"), "1\n");
    EXPECT_EQ(BoardSql(dir, "SELECT COUNT(*) FROM mail"), "1\n");
}

TEST_F(BinkdPollsTest, AWrongPasswordMovesNothingAndPlainPasswordsStillLink) {
    peer.Configure(Node("wrong"));
    Outbound("00010064.out", "x");
    // The exit code is not looked at; the board's log tells how the call ended.
    peer.Poll("21:1/100");
    ASSERT_TRUE(WaitForLogLine(dir, "fido: call from 21:1/1@fidonet failed: Bad password", 10000))
        << board.Log();
    // A refused session must leave the file with its sender, ready for another try.
    EXPECT_TRUE(fs::exists(peer.dir.path + "/outb/00010064.out"));
    const std::string peerLog = peer.Log();
    EXPECT_NE(peerLog.find("Bad password"), std::string::npos) << peerLog;
    EXPECT_TRUE(RegularFilesIn(dir + "/data/fido/in").empty());

    // Without CRAM-MD5 (binkd -m) the plain password is taken.
    peer.Configure(Node("Se-cret"));
    std::ofstream(peer.dir.path + "/plain.txt") << "plain";
    // Without "^" in front of the path, binkd keeps its own copy after sending.
    Outbound("00010064.flo", peer.dir.path + "/plain.txt\n");
    ASSERT_EQ(peer.Poll("21:1/100", "-m"), 0);
    // The refused 00010064.out still waits in the outbound folder, so the text stops before the
    // number of files received.
    ASSERT_TRUE(WaitForLogLine(dir, "fido: call from 21:1/1@fidonet done: 0 sent, ", 10000))
        << board.Log();
    // The log covers both calls, so neither may have reached an MD5 session.
    EXPECT_EQ(peer.Log().find("pwd protected session (MD5)"), std::string::npos);
    EXPECT_EQ(ReadTextFile(dir + "/data/fido/in/plain.txt"), "plain");
}

TEST_F(BinkdPollsTest, AFileOfManyLoopPassesArrivesWholeBeforeTheNextOne) {
    // Far more than the board takes from a connection in one pass: the session's input is
    // held and let go many times over while binkd sends.
    peer.Configure(Node("Se-cret"));
    // 6 << 20 is 6,291,456 bytes.
    std::string big(6 << 20, '\0');
    uint32_t x = 12345;
    for (char& c : big) {
        // The unsigned product wraps at 32 bits by definition, so the bytes are the same on every
        // run. The top byte is used because the low bits of such a generator repeat after a few
        // steps.
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 24);
    }
    std::ofstream(peer.dir.path + "/big.bin", std::ios::binary) << big;
    std::ofstream(peer.dir.path + "/after.txt") << "the next file";
    // The order matters: after.txt follows directly, so bytes lost or left over at the end of
    // big.bin would spoil it or the count of 2.
    Outbound("00010064.flo", peer.dir.path + "/big.bin\n" + peer.dir.path + "/after.txt\n");
    ASSERT_EQ(peer.Poll("21:1/100"), 0) << peer.Log();
    ASSERT_TRUE(
        WaitForLogLine(dir, "fido: call from 21:1/1@fidonet done: 0 sent, 2 received", 10000))
        << board.Log();
    // EXPECT_TRUE with == keeps a failure from printing both 6 MB strings.
    EXPECT_TRUE(ReadTextFile(dir + "/data/fido/in/big.bin") == big);
    EXPECT_EQ(ReadTextFile(dir + "/data/fido/in/after.txt"), "the next file");
}

TEST_F(BinkdPollsTest, NamesWithSpacesLettersAndBackslashesTravelBothWays) {
    // Each way, every file arrives whole and leaves its sender: binkd deletes what it sent ("^")
    // on the board's M_GOT, the board what it sent on binkd's. A backslash is binkd's folder
    // separator and "_" in what it stores.
    struct Case {
        // onBoard is the name the board stores for a file from binkd, atBinkd the name binkd
        // stores for a file from the board.
        std::string name, onBoard, atBinkd;
    };
    const Case cases[] = {
        {"my file.txt", "my file.txt", "my file.txt"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
        {"back\\slash.txt", "slash.txt", "back_slash.txt"},
    };
    peer.Configure(Node("Se-cret"));
    const std::string out = dir + "/data/fido/out/21.1.1/";
    fs::create_directories(out);
    std::string flo;
    for (const Case& c : cases) {
        // Each content names its direction and its original name, so a file stored under the wrong
        // name is noticed. On Linux a backslash is an ordinary character in a name, so these files
        // can be created as they are.
        std::ofstream(peer.dir.path + "/" + c.name) << "from binkd: " << c.name;
        std::ofstream(out + c.name) << "from the board: " << c.name;
        flo += "^" + peer.dir.path + "/" + c.name + "\n";
    }
    Outbound("00010064.flo", flo);
    ASSERT_EQ(peer.Poll("21:1/100"), 0) << peer.Log();
    ASSERT_TRUE(
        WaitForLogLine(dir, "fido: call from 21:1/1@fidonet done: 3 sent, 3 received", 10000))
        << board.Log() << peer.Log();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadTextFile(dir + "/data/fido/in/" + c.onBoard), "from binkd: " + c.name);
        EXPECT_EQ(ReadTextFile(peer.dir.path + "/in/" + c.atBinkd), "from the board: " + c.name);
        // "^" in the list has binkd delete a file once the board confirms it, so a file left here
        // was not confirmed.
        EXPECT_FALSE(fs::exists(peer.dir.path + "/" + c.name));
    }
    EXPECT_TRUE(RegularFilesIn(out).empty());
    // A name the board refused would be logged as skipped, as the scripted peer below shows.
    EXPECT_EQ(board.Log().find("skipped"), std::string::npos) << board.Log();
}

TEST_F(BinkdPollsTest, AScriptedPeerGetsOddNamesSkippedAndNothingOutsideTheInbound) {
    int code = -1;
    const std::string said = ShellOutput(
        PythonScript("binkp_peer.py") + " " + std::to_string(binkpPort) + " 21:1/1 Se-cret", &code);
    EXPECT_EQ(code, 0) << said;
    // "../x" is taken but stored as plain "x". The others are refused one by one: a leading dot,
    // an empty name, a control character, and a negative size.
    EXPECT_EQ(said,
              "OK secure\nGOT ../x 5 1700000000\nSKIP .hidden 3 1700000000 0\nSKIP \n"
              "SKIP bell^G.pkt 1 1700000000 0\nSKIP neg.pkt -1 1700000000 0\n")
        << said;
    EXPECT_EQ(ReadTextFile(dir + "/data/fido/in/x"), "hello");
    EXPECT_EQ(RegularFilesIn(dir + "/data/fido/in"), std::vector<std::string>{"x"});
    // From data/fido/in, "../x" would land here; the next check looks one folder further up.
    EXPECT_FALSE(fs::exists(dir + "/data/fido/x"));
    EXPECT_FALSE(fs::exists(dir + "/data/x"));
    EXPECT_TRUE(WaitForLogLine(dir, "skipped .hidden from 21:1/1: its name begins with", 5000))
        << board.Log();
}

}  // namespace

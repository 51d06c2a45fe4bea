// Two real boards linked on loopback: the handshake and its refusals, the who list and the
// network screen, a shared file asked for and brought, a visit to the other board's game, and
// the link going down and coming back.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/e2e_caller.h"

namespace {

// A port under [orvlink] is what makes a board listen for links. The other board must be given the
// same linkPort and the same secret through CallingIni, or the two never meet.
std::string ListeningIni(const std::string& secret, const std::string& name, int linkPort) {
    return "[orvlink]\r\nsecret = " + secret + "\r\nname = " + name +
           "\r\nport = " + std::to_string(linkPort) + "\r\n";
}

// The calling side has no port of its own under [orvlink]. It names the board to dial in a
// numbered link section instead, so of the two boards this is the one that connects, and connects
// again after a break.
std::string CallingIni(const std::string& secret, const std::string& name, int linkPort) {
    return "[orvlink]\r\nsecret = " + secret + "\r\nname = " + name +
           "\r\n\r\n[orvlink.link.1]\r\nhost = 127.0.0.1\r\nport = " + std::to_string(linkPort) +
           "\r\n";
}

const std::string kSecret = "both-boards-know-this";

// The case says what Beta brings to the handshake, while Alpha stays the same. In the second case
// the secret is right and the name differs from "Alpha" in letter case alone, so the refusal shows
// that names are compared without regard to case.
TEST(OrvlinkBoards, WrongSecretsAndTwinNamesNeverLink) {
    struct Case {
        std::string calling, secret, why;
    } cases[] = {{"Beta", "another-secret-here", "the wrong secret"},
                 {"ALPHA", kSecret, "a bad hello"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new port and new boards for each case, so a log line left by the case before can't
        // satisfy the waits below.
        const int linkPort = FreeTcpPort();
        Board alpha, beta;
        ASSERT_TRUE(alpha.Start(ListeningIni(kSecret, "Alpha", linkPort)));
        ASSERT_TRUE(beta.Start(CallingIni(c.secret, c.calling, linkPort)));
        // Both ends must log the reason. Waiting for it first is also what gives the two checks
        // for "linked to" their meaning: before the refusal, the text could be missing just
        // because the handshake was still going on.
        EXPECT_TRUE(WaitForLogLine(alpha.dir.path, "closed (" + c.why + ")", 10000));
        EXPECT_TRUE(WaitForLogLine(beta.dir.path, "closed (" + c.why + ")", 10000));
        EXPECT_EQ(alpha.Log().find("linked to"), std::string::npos);
        EXPECT_EQ(beta.Log().find("linked to"), std::string::npos);
    }
}

TEST(OrvlinkBoards, LinkedBoardsShareCallersFilesAndGames) {
    const int linkPort = FreeTcpPort();
    Board alpha, beta;
    // The paths below are made by appending to this one; were it empty, they would start at the
    // root of the file system.
    ASSERT_TRUE(alpha.dir.path.size());
    namespace fs = std::filesystem;
    fs::create_directories(alpha.dir.path + "/files/orvlink");
    std::string data;
    // Byte i is i * 7919 mod 251, so the data starts 0, 138, 25 and takes values from 0 to 250,
    // with NUL, CR and LF among them. The largest product, 69999 * 7919 = 554322081, still fits an
    // int.
    for (int i = 0; i < 70000; ++i) data.push_back(static_cast<char>((i * 7919) % 251));
    {
        // The inner block closes both streams, so the file and its listing are fully on disk
        // before Alpha starts.
        std::ofstream(alpha.dir.path + "/files/orvlink/tools.zip", std::ios::binary) << data;
        std::ofstream(alpha.dir.path + "/files/orvlink/FILES.BBS")
            << "tools.zip     Handy tools\r\n";
    }
    ASSERT_TRUE(alpha.Start(ListeningIni(kSecret, "Alpha", linkPort)));
    ASSERT_TRUE(beta.Start(CallingIni(kSecret, "Beta", linkPort)));
    ASSERT_TRUE(WaitForLogLine(alpha.dir.path, "orvlink: linked to Beta", 10000));
    ASSERT_TRUE(WaitForLogLine(beta.dir.path, "orvlink: linked to Alpha", 10000));

    Caller ann, bob;
    ann.withoutCr = bob.withoutCr = true;
    ASSERT_TRUE(ann.Connect(alpha.port, Probes::kXterm));
    ASSERT_TRUE(ann.Join("Ann"));
    ASSERT_TRUE(bob.Connect(beta.port, Probes::kXterm));
    ASSERT_TRUE(bob.Join("Bob"));

    // Ann shows on Beta's who's-on list within the who list's 5 s.
    bool seen = false;
    // Every pass opens the list afresh and leaves it with Q, as the name may not be there yet.
    // Twenty passes with 500 ms pauses allow about 10 s, twice what the list should need.
    for (int i = 0; i < 20 && !seen; ++i) {
        ASSERT_TRUE(bob.Answer("W", "Who's online"));
        seen = bob.Rest(300).find("Ann@Alpha") != std::string::npos;
        bob.Type("Q");
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(seen);
    bob.Rest(300);

    // The network screen: Alpha with its sysop, and its file asked for and brought.
    ASSERT_TRUE(bob.Answer("@", "BBSes linked live"));
    ASSERT_TRUE(bob.WaitFor("Alpha"));
    EXPECT_TRUE(bob.WaitFor("Sysop"));
    // The folder holds two files, but FILES.BBS is the listing and isn't counted.
    EXPECT_TRUE(bob.WaitFor("1 files"));
    ASSERT_TRUE(bob.Answer("F", "Whose files"));
    ASSERT_TRUE(bob.Answer("1\r", "Ask for which"));
    EXPECT_NE(bob.Screen().find("tools.zip"), std::string::npos);
    ASSERT_TRUE(bob.Answer("1\r", "Asked Alpha for tools.zip."));
    // The file comes over the link after the request is confirmed, so its arrival has to be
    // announced before Beta's copy is opened.
    ASSERT_TRUE(bob.WaitFor("tools.zip has come from Alpha", 10000));
    std::string got;
    {
        std::ifstream in(beta.dir.path + "/files/orvlink/tools.zip", std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The sums compare the contents of the two copies on disk. If no file came, got stays empty
    // and the size check below fails.
    EXPECT_EQ(ShellOutput("sha256sum < '" + beta.dir.path + "/files/orvlink/tools.zip'"),
              ShellOutput("sha256sum < '" + alpha.dir.path + "/files/orvlink/tools.zip'"));
    EXPECT_EQ(got.size(), data.size());
    // The description travels with the file, and the receiving board adds where it came from.
    EXPECT_NE(ReadTextFile(beta.dir.path + "/files/orvlink/FILES.BBS")
                  .find("tools.zip     Handy tools [from Alpha]"),
              std::string::npos);

    // A visit to Alpha's Hangman, and back with Ctrl-].
    ASSERT_TRUE(bob.Answer(" ", "BBSes linked live"));
    ASSERT_TRUE(bob.Answer("V", "Visit which BBS"));
    ASSERT_TRUE(bob.Answer("1\r", "Play which?"));
    ASSERT_TRUE(bob.Answer("H\r", "A letter, or the whole word"));
    ASSERT_TRUE(WaitForLogLine(alpha.dir.path, "Bob@Beta visiting Hangman over Orvlink", 5000));
    ASSERT_TRUE(bob.Answer("E\r", "Tried:"));
    // Ctrl-] is byte 0x1d. It ends the visit from Bob's side, and the screen names the board he
    // called, not the link name Beta.
    ASSERT_TRUE(bob.Answer("\x1d", "Back on E2E Test BBS from Alpha."));
    EXPECT_TRUE(WaitForLogLine(alpha.dir.path, "Bob@Beta left after", 5000));

    // Away when the link goes down: brought back; Beta calls Alpha again once it runs.
    ASSERT_TRUE(bob.Answer(" ", "BBSes linked live"));
    ASSERT_TRUE(bob.Answer("V", "Visit which BBS"));
    ASSERT_TRUE(bob.Answer("1\r", "Play which?"));
    ASSERT_TRUE(bob.Answer("H\r", "A letter, or the whole word"));
    ASSERT_EQ(alpha.Stop(), 0);
    EXPECT_TRUE(bob.WaitFor("(the link went down)", 10000));
    EXPECT_TRUE(WaitForLogLine(beta.dir.path, "orvlink: link Alpha closed", 10000));
    alpha.server = StartServer(alpha.dir.path);
    // The log in the folder outlives the restart, so the first start's line is still there; a
    // count of 2 waits for the new one. The same goes for Beta's second link below, which gets 45
    // s because Beta has to call again by itself.
    ASSERT_TRUE(WaitForLogCount(alpha.dir.path, "is up:", 2, kBoardUpMs));
    EXPECT_TRUE(WaitForLogCount(beta.dir.path, "orvlink: linked to Alpha", 2, 45000));

    // Hanging up while away tells the visited board.
    ASSERT_TRUE(bob.Answer(" ", "BBSes linked live"));
    // The screen is drawn again until Alpha is on it, for up to 20 pauses of 300 ms. The result of
    // Answer isn't checked here, since the asserts that follow fail if Alpha never shows.
    for (int i = 0; i < 20 && bob.Screen().find("Alpha") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        bob.Answer(" ", "BBSes linked live");
    }
    ASSERT_TRUE(bob.Answer("V", "Visit which BBS"));
    ASSERT_TRUE(bob.Answer("1\r", "Play which?"));
    ASSERT_TRUE(bob.Answer("H\r", "A letter, or the whole word"));
    // The restarted Alpha inherited the caller's socket: shut it down, not just closed here.
    shutdown(bob.client.fd, SHUT_RDWR);
    bob.client.Close();
    EXPECT_TRUE(WaitForLogCount(alpha.dir.path, "Bob@Beta left after", 2, 5000));
}

TEST(OrvlinkBoards, EveryWayOfSendingEnterStartsAVisitThatStays) {
    const int linkPort = FreeTcpPort();
    Board alpha, beta;
    ASSERT_TRUE(alpha.Start(ListeningIni(kSecret, "Alpha", linkPort)));
    ASSERT_TRUE(beta.Start(CallingIni(kSecret, "Beta", linkPort)));
    ASSERT_TRUE(WaitForLogLine(beta.dir.path, "orvlink: linked to Alpha", 10000));
    Caller bob;
    bob.withoutCr = true;
    ASSERT_TRUE(bob.Connect(beta.port, Probes::kXterm));
    ASSERT_TRUE(bob.Join("Bob"));
    ASSERT_TRUE(bob.Answer("@", "BBSes linked live"));
    for (int i = 0; i < 20 && bob.Screen().find("Alpha") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        bob.Answer(" ", "BBSes linked live");
    }
    // Hangman gives up on an Enter of its own, which a forwarded LF of CR LF would be.
    const struct {
        const char* name;
        // The NUL needs the explicit length: built from the bare literal, the string would end at
        // the NUL and be the same as the CR case.
        std::string bytes;
    } endings[] = {{"CR", "\r"}, {"CR LF", "\r\n"}, {"CR NUL", std::string("\r\0", 2)}};
    // The rounds share one log, so the counts run on: in round 2 there must be two "visiting"
    // lines but one "left after" line, from round 1.
    int visits = 0;
    for (const auto& enter : endings) {
        SCOPED_TRACE(enter.name);
        ASSERT_TRUE(bob.Answer("V", "Visit which BBS"));
        ASSERT_TRUE(bob.Answer("1\r", "Play which?"));
        // The key and its whole line ending go out together, so a trailing LF or NUL follows right
        // behind the CR that starts the visit.
        ASSERT_TRUE(bob.Answer("H" + enter.bytes, "A letter, or the whole word"));
        ASSERT_TRUE(WaitForLogCount(alpha.dir.path, "Bob@Beta visiting Hangman over Orvlink",
                                    ++visits, 5000));
        // One second for a stray byte to reach the game and end it; without the wait, the two
        // checks below could pass too early.
        const std::string rest = bob.Rest(1000);
        EXPECT_EQ(rest.find("Back on"), std::string::npos) << rest;
        EXPECT_EQ(CountOf(AllLogText(alpha.dir.path), "Bob@Beta left after"), visits - 1);
        ASSERT_TRUE(bob.Answer("\x1d", "Back on E2E Test BBS from Alpha."));
        // The visit must have ended through Ctrl-], not because the game had given up by itself.
        EXPECT_EQ(bob.Screen().find("(you left the game)"), std::string::npos) << bob.Screen();
        ASSERT_TRUE(bob.Answer(" ", "BBSes linked live"));
    }
}

}  // namespace

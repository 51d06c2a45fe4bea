// The settings screen over telnet on the real binary: each key's effect on the screen and in
// the users row, a guest's screen without the account lines, and the modem speed pacing.
#include <gtest/gtest.h>

#include "support/e2e_caller.h"

namespace {

// The prompt's » is one byte in CP437, so only the word is looked for.
const char* const kPrompt = "Settings ";

TEST(SettingsE2e, KeysChangeTheScreenAndTheRow) {
    Board board;
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) { db.User(2, "Alice", 50); }));
    Caller alice;
    ASSERT_TRUE(alice.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(alice.LogOn("Alice"));
    ASSERT_TRUE(alice.Answer("S", kPrompt));
    EXPECT_NE(alice.Screen().find("[K] SSH keys          0 (log in over SSH with no password)"),
              std::string::npos)
        << alice.Screen();
    const struct {
        const char* key;
        const char* shown;
        const char* sql;
        const char* stored;
    } cases[] = {
        {"C", "Character set     CP437 (DOS / ANSI-BBS)", "SELECT charset FROM users", "1"},
        {"C", "Character set     ASCII", "SELECT charset FROM users", "2"},
        {"C", "Character set     UTF-8 (Unicode)", "SELECT charset FROM users", "0"},
        {"o", "Colour theme      amber screen", "SELECT theme FROM users", "1"},
        {"X", "Expert mode       on (prompt only)", "SELECT expert FROM users", "1"},
        {"E", "Message editor    line by line", "SELECT fse FROM users", "0"},
        {"D", "Colours           16 colours\r\n", "SELECT colours FROM users", "1"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(alice.Answer(c.key, kPrompt)) << c.key;
        EXPECT_NE(alice.Screen().find(c.shown), std::string::npos) << c.key << alice.Screen();
        EXPECT_EQ(QueryBoardValue(board.dir.path, c.sql), c.stored) << c.key;
    }
    ASSERT_TRUE(alice.Answer("B", "28800 or 57600: "));
    // The redraw comes at 240 characters a second now; B works before it ends.
    ASSERT_TRUE(alice.Answer("2400\r", "Modem speed       2400 baud", 20000));
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT baud FROM users"), "2400");
    ASSERT_TRUE(alice.Type("B"));
    ASSERT_TRUE(alice.Answer("\r", "Modem speed       as fast as it goes", 20000));
    ASSERT_TRUE(alice.WaitFor(kPrompt));
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT baud FROM users"), "0");
    ASSERT_TRUE(alice.Answer("Q", "Main \xc2\xbb "));
}

TEST(SettingsE2e, AGuestHasNoAccountLines) {
    Board board;
    ASSERT_TRUE(board.Start());
    Caller guest;
    ASSERT_TRUE(guest.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(guest.Answer("GUEST\r", "Press a key"));
    ASSERT_TRUE(guest.Answer(" ", "Main \xc2\xbb "));
    ASSERT_TRUE(guest.Answer("S", kPrompt));
    const std::string screen = guest.Screen();
    EXPECT_NE(screen.find("Guests can change these for this call only."), std::string::npos)
        << screen;
    for (const char* line : {"[P] Password", "[L] Location", "[S] Signature", "[K] SSH keys"})
        EXPECT_EQ(screen.find(line), std::string::npos) << line;
    EXPECT_NE(screen.find("[T] Screen size       80 x 24 (from your terminal)"), std::string::npos);
    guest.Drop();
    ASSERT_TRUE(guest.Type("K"));
    EXPECT_EQ(guest.Rest(500), "");
}

}  // namespace

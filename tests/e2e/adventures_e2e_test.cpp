// The text adventures over telnet, played by a python caller keeping a pyte terminal screen:
// a member plays the cottage adventure to a win with a save after every command, leaves and
// carries on, starts again, sees the winners, and another member plays their own game at the
// same time; a guest is turned away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Cottage() {
    return ReadTextFile(std::string(ORVIK_SOURCE_DIR) + "/tests/games/adventures/cottage.adv");
}

class AdventuresE2e : public ::testing::Test {
  protected:
    Board board;
    std::string folder;

    void SetUp() override {
        folder = board.dir.path + "/adventures/";
        std::filesystem::create_directories(folder);
        WriteAdventure("cottage.adv", Cottage());
        WriteAdventure("shed.adv", "title: The Shed\nauthor: Bob\nstart: shed\nroom shed\n");
        ASSERT_TRUE(board.Start());
    }
    void WriteAdventure(const std::string& name, const std::string& text) {
        std::ofstream(folder + name, std::ios::binary) << text;
        // A new modification time even within the same instant as the last write.
        namespace fs = std::filesystem;
        static int bump = 0;
        fs::last_write_time(folder + name,
                            fs::file_time_type::clock::now() + std::chrono::seconds(++bump));
    }
    // The python caller on this caller's socket; what its screen showed at the end. Fails the
    // test when a wait or a screen check failed.
    std::string Steps(Caller& c, const std::vector<std::string>& steps) {
        std::string cmd = "/usr/bin/python3 " +
                          Quoted(std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/pyte_caller.py") +
                          " " + FdForChild(c.client.fd);
        for (const std::string& s : steps) cmd += " " + Quoted(s);
        int code = -1;
        const std::string out = ShellOutput(cmd, &code);
        EXPECT_EQ(code, 0) << c.name << ":\n" << out;
        return out;
    }
    std::string Save(const std::string& user, const std::string& columns) {
        return QueryBoardValue(board.dir.path, "SELECT " + columns +
                                                   " FROM adv_saves WHERE adv = 'cottage.adv' AND "
                                                   "user = (SELECT id FROM users WHERE handle = '" +
                                                   user + "')");
    }
};

TEST_F(AdventuresE2e, AMemberPlaysToAWinWhileAnotherPlaysTheirOwnGame) {
    Caller alice, bob, guest;
    alice.name = "alice";
    bob.name = "bob";
    guest.name = "guest";
    ASSERT_TRUE(alice.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(alice.Join("Alice"));
    ASSERT_TRUE(bob.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(bob.Join("Bobby"));

    Steps(alice, {"k:D",
                  "w:Which one? Enter to go back: ",
                  "k:A\r",
                  "w:Which one? Enter",
                  "s:  1  The Keeper's Cottage",
                  "s:  2  The Shed",
                  "s:F  Who has finished them",
                  "k:1\r",
                  "w:> ",
                  "s:by Orvik Tests",
                  "s:You wake on the floor of an old cottage.",
                  "s:Ways out: north, down",
                  "k:go n\r",
                  "w:Ways out: south",
                  "s:Kitchen",
                  "k:Get the lamp!\r",
                  "w:Taken.",
                  "k:look lamp\r",
                  "w:An old brass lamp",
                  "k:look\r",
                  "w:A cold kitchen",
                  "k:i\r",
                  "w:You're carrying a brass lamp.",
                  "k:quit\r",
                  "w:Your game is kept for next time.",
                  "w:Press a key"});
    EXPECT_EQ(Save("Alice", "room || ' ' || moves || ' ' || (locs LIKE '%lamp=carried%')"),
              "kitchen 3 1");

    // Back in the list the game is marked; picked again it carries on where it was.
    Steps(alice, {"k: ", "w:Which one? Enter to go back: ", "k:A\r", "w:Which one? Enter",
                  "s:The Keeper's Cottage               Orvik Tests          (playing)",
                  "n:(finished)", "k:1\r", "w:> ",
                  "s:Your game, as you left it: 0 points in 3 moves. (RESTART to begin again.)",
                  "s:Kitchen", "n:You wake"});
    Steps(alice, {"k:RESTART\r", "w:> ", "s:You wake on the floor", "s:Hall"});
    EXPECT_EQ(Save("Alice", "room || ' ' || moves || ' ' || done"), "hall 0 ");

    // Bob starts the same adventure meanwhile.
    Steps(bob, {"k:D", "w:Which one? Enter to go back: ", "k:A\r", "w:Which one? Enter", "k:1\r",
                "w:> ", "s:You wake on the floor", "k:d\r", "w:Cold air rises around you.",
                "s:Darkness", "s:It is pitch dark. You can't see a thing."});

    // The sysop edits the file while they play: the next command sees it.
    std::string text = Cottage();
    text.replace(text.find("A cold kitchen"), 14, "A warm kitchen");
    WriteAdventure("cottage.adv", text);
    Steps(alice, {"k:go n\r", "w:A warm kitchen", "k:Get the lamp!\r", "w:Taken.", "k:look lamp\r",
                  "w:An old brass lamp", "k:s\r", "w:Hall", "k:d\r", "w:Cold air rises",
                  "s:Darkness", "k:take lamp\r", "w:You can't see that here.", "k:take all\r",
                  "w:You take a gold coin, a coil of rope."});
    Steps(bob, {"k:take all\r", "w:You take a gold coin, a coil of rope.", "k:i\r",
                "w:You're carrying a gold coin, a coil of rope."});
    EXPECT_EQ(Save("Bobby", "room || ' ' || moves"), "cellar 2");
    Steps(alice, {"k:light lamp\r", "w:(Your score goes up by 5.)", "k:push wall\r",
                  "w:a way opens to the north.", "k:n\r", "w:Vault", "k:open chest\r",
                  "w:(Your score goes up by 10.)", "k:take treasure\r", "w:Taken.", "k:s\r",
                  "w:Cellar", "k:score\r", "w:You have 20 points out of 20, in 13 moves.", "k:up\r",
                  "w:Press a key", "s:You step out into the sun with the keeper's treasure.",
                  "s:*** You have won, with 20 points of 20, in 14 moves. ***"});
    EXPECT_EQ(Save("Alice", "done || ' ' || (finished > 0) || ' ' || score || ' ' || moves"),
              "win 1 20 14");
    Steps(bob, {"k:i\r", "w:You're carrying a gold coin, a coil of rope."});

    // The winners; choosing the won adventure starts afresh and Alice leaves the list.
    Steps(alice, {"k: ",
                  "w:Which one? Enter to go back: ",
                  "k:A\r",
                  "w:Which one? Enter",
                  "s:Orvik Tests          (finished)",
                  "k:f\r",
                  "w:Press a key",
                  "s:Adventures: who has finished them",
                  "s:cottage",
                  "s:  Alice                  14 moves, 20 points",
                  "k: ",
                  "w:Which one? Enter",
                  "k:1\r",
                  "w:> ",
                  "s:You wake on the floor",
                  "k:quit\r",
                  "w:Press a key",
                  "k: ",
                  "w:Which one? Enter to go back: ",
                  "k:A\r",
                  "w:Which one? Enter",
                  "k:F\r",
                  "w:Press a key",
                  "s:Nobody yet."});
    EXPECT_EQ(Save("Alice", "done || moves"), "0");

    ASSERT_TRUE(guest.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(guest.LookAround());
    Steps(guest, {"k:D", "w:Which one? Enter to go back: ", "k:A\r",
                  "w:The adventures are for members: join, and come back.", "w:Press a key"});
    EXPECT_EQ(board.Stop(), 0);
}
}  // namespace

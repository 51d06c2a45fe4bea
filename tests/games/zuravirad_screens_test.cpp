// Zuravirad's screens through the screen table: the way in, the sector menu, the prompts,
// corporations with their passwords hashed on the worker pool, the lists and a season that
// ends under a caller who is still playing.
#include "games/zuravirad_fixture.h"
#include "platform/work_pool.h"

namespace {

using ZuraviradScreens = ZuraviradTest;

TEST_F(ZuraviradScreens, GuestsAreSentBack) {
    Node& node = Player(0, "Guest1");
    // A guest is turned away before any galaxy is made, so star_sectors stays empty. State 0 is
    // the pause, and the next variable holds the state that follows it.
    GoToState(node, kStateZuravirad);
    EXPECT_TRUE(Has(Out(node), "Zuravirad is for members: join, and come back."));
    EXPECT_EQ(node.state, 0);
    EXPECT_EQ(Var(node, "next"), std::to_string(kStateDoors));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_sectors"), 0);
}

TEST_F(ZuraviradScreens, AFirstEntryIntroducesTheShipThenShowsSol) {
    Node& node = Player(2, "Ann");
    GoToState(node, kStateZuravirad);
    std::string out = Out(node);
    EXPECT_TRUE(Has(out, "cargo holds,")) << out;
    EXPECT_TRUE(Has(out, "20 fighters and 2000 credits. Every day brings 250 turns.")) << out;
    out = Key(node, "ENTER");
    EXPECT_TRUE(Has(out, "Zuravirad: sector 1 - Sol")) << out;
    EXPECT_TRUE(Has(out, "Federation space: nobody fights here.")) << out;
    EXPECT_TRUE(Has(out, "The StarDock sells ships")) << out;
    EXPECT_TRUE(Has(out, "[S]tarDock")) << out;
    for (const char* absent : {"[P]ort", "[L]and", "[D]eploy", "[A]ttack"})
        EXPECT_FALSE(Has(out, absent)) << absent;
    EXPECT_EQ(node.state, kStateZuravirad);
    EXPECT_EQ(Var(node, "stSector"), "1");
    EXPECT_EQ(QueryText("SELECT text FROM star_news ORDER BY id DESC LIMIT 1"),
              "Ann bought a ship and joined the traders.");

    // A digit at the sector menu opens the warp prompt with that digit already in the line, so the
    // caller goes on typing the number.
    out = Key(node, "7");
    EXPECT_TRUE(Has(out, "Warp to which sector? 7")) << out;
    EXPECT_EQ(node.state, kStateZuraviradPrompt);
    EXPECT_EQ(node.line, U"7");
    out = Key(node, "\x1b");
    EXPECT_TRUE(Has(out, "Zuravirad: sector 1 - Sol")) << out;
    Key(node, "D");  // only redraws in Federation space
    EXPECT_EQ(node.state, kStateZuravirad);
    Key(node, "Q");
    EXPECT_EQ(node.state, kStateDoors);
    EXPECT_EQ(Var(node, "stSector"), "");
}

TEST_F(ZuraviradScreens, TheStarDockAndThePort) {
    Node& node = InGame(2, "Ann");
    std::string out = Key(node, "S");
    EXPECT_TRUE(Has(out, "The StarDock, for your Merchant cruiser:")) << out;
    Key(node, "H");
    // The start's 2000 credits pay for 2 holds at 800 each, so 500 are refused and 2 go through
    // for 1600. Each answer ends in the pause, so the StarDock must be opened again for the second
    // try.
    out = Key(node, "500");
    EXPECT_TRUE(Has(out, "That's more than you can buy, or the ship can carry.")) << out;
    EXPECT_EQ(node.state, 0);
    Key(node, "ENTER");
    Key(node, "S");
    Key(node, "H");
    out = Key(node, "2");
    EXPECT_TRUE(Has(out, "Done: 2 holds for 1600 credits.")) << out;
    EXPECT_EQ(Load(2).holds, 22);

    // A port next door: buy with Enter, and the table comes back.
    Sector(2, "1", "SBB", 1500, 3000);
    // The galaxy was drawn at random, so the rows that matter are overwritten. Without raiders and
    // guards nothing can fight the warp to 2, and 2000 credits are enough to fill the holds.
    ExecSql("UPDATE star_sectors SET warps = '2' WHERE id = 1");
    ExecSql("DELETE FROM star_raiders");
    ExecSql("UPDATE star_sectors SET fighters = 0");
    ExecSql("UPDATE star_players SET credits = 2000");
    Key(node, "ENTER");
    out = Key(node, "2");
    EXPECT_TRUE(Has(out, "Warp to which sector? 2")) << out;
    out = Key(node, "2");  // the line as typed: the warp, then sector 2's screen
    EXPECT_TRUE(Has(out, "Zuravirad: sector 2")) << out;
    out = Key(node, "P");
    EXPECT_TRUE(Has(out, "Fuel ore   sells  1500 at 21 cr")) << out;
    out = Key(node, "O");
    EXPECT_TRUE(Has(out, "Buy how many fuel ore at 21 (Enter: as many as you can)?")) << out;
    // All 22 holds are filled: 22 x 21 = 462. With 1478 left the port asks 70 + 30 x 1522 / 3000 =
    // 85% of 25, which is still 21. The warp and the trade cost a turn each, hence 248; buying
    // holds cost none.
    out = Key(node, "");
    EXPECT_TRUE(Has(out, "You buy 22 fuel ore for 462 credits.")) << out;
    EXPECT_TRUE(Has(out, "Fuel ore   sells  1478 at 21 cr")) << out;
    EXPECT_EQ(Load(2).turns, 248);
    out = Key(node, "");
    EXPECT_TRUE(Has(out, "Zuravirad: sector 2")) << out;
}

TEST_F(ZuraviradScreens, CorporationsAreFoundedAndJoinedWithAHashedPassword) {
    Node& ann = InGame(2, "Ann");
    Node& bob = InGame(3, "Bob");
    std::string out = Key(ann, "T");
    EXPECT_TRUE(Has(out, "   (none yet)")) << out;
    Key(ann, "F");
    // Spaces round the name and a control character in it don't stop the founding: the masked
    // password prompt follows. A password of two letters ends the attempt, and the founder begins
    // again from T.
    Key(ann, "  Rim|CL Co\x01  ");
    EXPECT_EQ(ann.step, kStepMaskedLine);
    out = Key(ann, "ab");
    EXPECT_TRUE(Has(out, "Three letters at least.")) << out;
    EXPECT_EQ(ann.state, 0);
    Key(ann, "ENTER");
    Key(ann, "T");
    Key(ann, "F");
    Key(ann, "Rim|CL Co");
    Key(ann, "s3cret");
    // The password is hashed on the worker pool, and until that is done the node expects no input.
    // FinishAllWork must run before the answer is read, for a wrong password too.
    EXPECT_EQ(ann.step, kStepNone);  // waits for the hash
    ASSERT_TRUE(FinishAllWork(20000));
    out = Out(ann);
    EXPECT_TRUE(Has(out, " is yours. Others join with T, J and its password.")) << out;
    const std::string pass = QueryText("SELECT pass FROM star_corps");
    // This is bcrypt's prefix with a cost of 10: the table holds a hash and not the password.
    EXPECT_EQ(pass.rfind("$2b$10$", 0), 0u) << pass;
    EXPECT_EQ(QueryText("SELECT name FROM star_corps"), "Rim|CL Co");
    EXPECT_EQ(Load(2).corp, "Rim|CL Co");

    Key(bob, "T");
    Key(bob, "J");
    // The name is found whatever its case, while Bob's row later gets the founder's spelling.
    Key(bob, "rim|cl co");
    Key(bob, "wrong");
    ASSERT_TRUE(FinishAllWork(20000));
    EXPECT_TRUE(Has(Out(bob), "That isn't its password."));
    EXPECT_EQ(Load(3).corp, "");
    Key(bob, "ENTER");
    Key(bob, "T");
    Key(bob, "J");
    Key(bob, "RIM|CL CO");
    Key(bob, "s3cret");
    ASSERT_TRUE(FinishAllWork(20000));
    EXPECT_TRUE(Has(Out(bob), "Welcome to Rim|CL Co."));
    EXPECT_EQ(Load(3).corp, "Rim|CL Co");
    EXPECT_TRUE(SameCorporation(2, 3));
    Key(bob, "ENTER");
    out = Key(bob, "T");
    EXPECT_TRUE(Has(out, "You're in Rim|CL Co with: Ann (sector 1)")) << out;
    EXPECT_TRUE(Has(out, " 1 Rim|CL Co" + std::string(22, ' ') + "2")) << out;

    // A corporation lasts while somebody is in it: Bob's leaving keeps the row, and Ann's, as the
    // last member, removes it.
    Key(bob, "L");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_corps"), 1);
    Key(bob, "ENTER");
    Key(ann, "ENTER");
    Key(ann, "T");
    Key(ann, "L");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_corps"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_news WHERE text LIKE '%Rim|CL Co%'"), 4);
}

TEST_F(ZuraviradScreens, TwoFoundersOfOneNameAtOnceTheFirstStoredWins) {
    Node& ann = InGame(2, "Ann");
    Node& bob = InGame(3, "Bob");
    // Both callers get past the name prompt before either corporation is stored, so a check made
    // there can't choose between them. The name has to be checked again once the hash is back.
    for (Node* n : {&ann, &bob}) {
        Key(*n, "T");
        Key(*n, "F");
        Key(*n, "Rim Co");
    }
    Key(ann, "first");
    Key(bob, "second");
    ASSERT_TRUE(FinishAllWork(20000));
    // The hashes come back in either order; whichever is stored first keeps the name.
    const std::string a = Out(ann), b = Out(bob);
    const bool annWon = Has(a, "Rim Co is yours.");
    EXPECT_TRUE(Has(annWon ? b : a, "There's a Rim Co already.")) << a << b;
    EXPECT_TRUE(Has(annWon ? a : b, "Rim Co is yours.")) << a << b;
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_corps"), 1);
    EXPECT_EQ(QueryInt("SELECT founder FROM star_corps"), annWon ? 2 : 3);
    EXPECT_EQ(Load(annWon ? 3 : 2).corp, "");
    // The losing attempt must not leave a transaction open, or later writes would become part of
    // it.
    EXPECT_FALSE(InTransaction());
}

TEST_F(ZuraviradScreens, TheListsAndTheirColumns) {
    Node& node = InGame(2, "Ann");
    StarPlayerRow big = Trader(5, "Rich", 30);
    // Worth is the credits plus 500 a hold and 100 a fighter: 12345678901 + 10000 + 2000 =
    // 12345690901, shown as 123456909. A destroyed trader keeps the place in the list and is
    // marked.
    big.credits = 12345678901;  // a worth of 11 digits shows its first 9
    big.alive = 0;
    SaveTrader(big);
    std::string out = Key(node, "R");
    EXPECT_TRUE(Has(out, " 1 Rich" + std::string(17, ' ') + "123456909" + "      30" +
                             "        20" + "        0" + "      0" + " (destroyed)"))
        << out;
    Key(node, "ENTER");
    out = Key(node, "N");
    EXPECT_TRUE(Has(out, "09/03 12:00 Ann bought a ship and joined the traders.")) << out;
    Key(node, "ENTER");
    out = Key(node, "F");
    EXPECT_TRUE(Has(out, "so there's no Hall of Fame.")) << out;
    ExecSql("INSERT INTO star_fame VALUES(1, 1, 'Dan', 40000, :t)", {{":t", noon}});
    // Running the set-up again keeps the rows in the tables, so the Hall of Fame entry added just
    // before is there once seasons are on.
    Ini("season_days = 30\n");
    Key(node, "ENTER");
    out = Key(node, "F");
    EXPECT_TRUE(Has(out, "Season 1, ended 09/03/2026")) << out;
    EXPECT_TRUE(Has(out, "  1 Dan" + std::string(20, ' ') + "     40000")) << out;
    Key(node, "ENTER");
    out = Key(node, "R");
    EXPECT_TRUE(Has(out, "Zuravirad: the traders (season 1, 30 days left)")) << out;
}

TEST_F(ZuraviradScreens, ACallerStillPlayingWhenTheSeasonEndsGoesBackToTheGamesMenu) {
    Ini("season_days = 1\n");
    Node& ann = InGame(2, "Ann");
    // This makes the one-day season overdue, but it ends when Bob comes in. He has no trader yet
    // at that moment, so Ann is the only name in the Hall of Fame.
    SetStat("star_season_start", std::to_string(noon - 2 * 86400));
    Key(ann, "M");  // at a prompt when the season ends
    Node& bob = Player(3, "Bob");
    GoToState(bob, kStateZuravirad);
    Out(bob);
    EXPECT_EQ(SeasonNumber(), 2);
    EXPECT_EQ(QueryText("SELECT name FROM star_fame"), "Ann");
    // Ann's trader went with the old season, so the key she types at her prompt finds no row to
    // act on and takes her to the games menu.
    Key(ann, "4");
    EXPECT_EQ(ann.state, kStateDoors);
    StarPlayerRow gone;
    EXPECT_FALSE(LoadTrader(2, gone));
    GoToState(ann, kStateZuravirad);  // the next entry makes a new trader
    EXPECT_TRUE(Has(Out(ann), "Every day brings 250 turns."));
    EXPECT_EQ(Load(2).credits, kStartCredits);
}

}  // namespace

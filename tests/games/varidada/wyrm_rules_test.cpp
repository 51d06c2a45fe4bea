// Varidada's rules: the warrior's row and game days, the daily happenings, the item and
// monster tables, and the fights with their deaths, spoils and levels, on a seeded source.
#include <functional>
#include <limits>
#include <regex>

#include "games/varidada/varidada_fixture.h"

namespace {

// Calls the game's rules directly, without playing through the screens except where several
// attackers share one sleeper. The fight tests build a warrior's row, put a foe into the node's
// text variables, play a turn and then compare the output, the stored rows and the news. Foe
// stands in for the set-up functions, so a test can pick numbers that decide the fight at once: 1
// hit point for a foe who is to fall, or 1 for the warrior and a huge attack for the foe. The row
// passed to a turn and the stored row are separate copies, so tests reload with Row to see what
// was saved.
class WyrmRulesTest : public VaridadaTest {
  protected:
    // A foe in the node's variables, as the set-ups leave one.
    static void Foe(Node& node, const std::string& name, int64_t hp, int64_t att, int64_t def,
                    int64_t gold = 0, int64_t xp = 0, const std::string& wyrm = "",
                    const std::string& pvp = "") {
        // Each call writes all eight variables, the empty ones too, so that a Wyrm mark or a
        // sleeper's number from an earlier fight can't make the next one the wrong kind.
        node.vars["mName"] = name;
        node.vars["mHp"] = std::to_string(hp);
        node.vars["mAtt"] = std::to_string(att);
        node.vars["mDef"] = std::to_string(def);
        node.vars["mGold"] = std::to_string(gold);
        node.vars["mXp"] = std::to_string(xp);
        // A "1" here makes it the Wyrm's fight, and pvp holds the sleeper's user number. With both
        // empty the foe is a plain monster.
        node.vars["wyrm"] = wyrm;
        node.vars["pvp"] = pvp;
    }
    std::string Turn(Node& node, WyrmPlayerRow& row) {
        // Reading the output empties it, so the text returned belongs to this turn alone.
        Out(node);
        PlayWyrmFightTurn(node, row);
        return Out(node);
    }
};

TEST_F(WyrmRulesTest, RowsAndDays) {
    Node& node = Player(7, "Ann");
    WyrmPlayerRow row;
    EXPECT_FALSE(LoadWyrmPlayer(7, row));
    NewWyrmPlayer(node, row);
    EXPECT_EQ(row.user, 7);
    EXPECT_EQ(row.name, "Ann");
    EXPECT_EQ(row.level, 1);
    EXPECT_EQ(row.hp, 20);
    EXPECT_EQ(row.str, 12);
    EXPECT_EQ(row.def, 5);
    EXPECT_EQ(row.gold, 50);
    EXPECT_EQ(row.alive, 1);
    // A new warrior has no fights and an empty day. The daily allowance comes from StartWyrmDay,
    // which sees that the day differs from today.
    EXPECT_EQ(row.fights, 0);
    EXPECT_EQ(row.day, "");
    EXPECT_EQ(WyrmToday(), kToday);

    // A new day restores fights, life and hit points; the inn, gold and the rest stay.
    row.day = "2026-04-30";
    // A dead warrior with odd values in the other fields shows which ones the new day touches.
    row.hp = 0;
    row.alive = 0;
    row.atinn = 1;
    row.gold = 3;
    row.fights = 2;
    row.charm = 4;
    row.flirted = "2026-04-30";
    row.lastplay = 5;
    // The result tells whether a new day began, so a caller can act on it once a day.
    EXPECT_TRUE(StartWyrmDay(row));
    EXPECT_EQ(row.day, kToday);
    EXPECT_EQ(row.fights, 20);
    EXPECT_EQ(row.pfights, 3);
    EXPECT_EQ(row.alive, 1);
    EXPECT_EQ(row.hp, 20);
    EXPECT_EQ(row.atinn, 1);
    EXPECT_EQ(row.gold, 3);
    row.fights = 9;
    // A second call on the same day returns false and must not fill the fights up again, or 9
    // would be back at 20.
    EXPECT_FALSE(StartWyrmDay(row));
    EXPECT_EQ(row.fights, 9);

    SetTestNowSeconds(MakeLocalSeconds(2026, 5, 1, 23, 59, 0));
    SaveWyrmPlayer(row);
    const WyrmPlayerRow back = Row(7);
    EXPECT_EQ(back.name, "Ann");
    EXPECT_EQ(back.fights, 9);
    EXPECT_EQ(back.atinn, 1);
    EXPECT_EQ(back.charm, 4);
    EXPECT_EQ(back.flirted, "2026-04-30");
    // Saving stamps the row with the clock's time, so the 5 set above is gone.
    EXPECT_EQ(back.lastplay, MakeLocalSeconds(2026, 5, 1, 23, 59, 0));
    // Local midnight begins the next game day.
    SetTestNowSeconds(MakeLocalSeconds(2026, 5, 2, 0, 0, 1));
    EXPECT_EQ(WyrmToday(), "2026-05-02");
    WyrmPlayerRow later = back;
    // The copy still carries yesterday's date, so two seconds past 23:59:59 or one past midnight
    // is already enough for a new day.
    EXPECT_TRUE(StartWyrmDay(later));

    // A name a caller chose travels as a bound value.
    row.user = 8;
    // The quotes and the semicolon would end the statement if the name were pasted into the SQL
    // text. The row of user 7 must survive.
    row.name = "O'Brien\"); DROP TABLE wyrm_players; --";
    SaveWyrmPlayer(row);
    EXPECT_EQ(Row(8).name, row.name);
    EXPECT_TRUE(HasRow(7));
}

TEST_F(WyrmRulesTest, ItemsMonstersAndLevels) {
    // One index serves both shops: weapon and armour of the same number share power and price.
    // Number 0 is what a new warrior has, with no power and no price.
    const struct {
        int64_t index, power, price;
        const char *weapon, *armour;
    } kItems[] = {{0, 0, 0, "Bare hands", "Rags"},
                  {1, 4, 100, "Stick", "Leather jerkin"},
                  {5, 26, 6000, "Battle axe", "Chain mail"},
                  {11, 90, 250000, "Wyrmslayer", "Wyrmguard"}};
    for (const auto& item : kItems) {
        EXPECT_EQ(WyrmItemPower(item.index), item.power);
        EXPECT_EQ(WyrmItemPrice(item.index), item.price);
        EXPECT_EQ(WyrmItemName(false, item.index), item.weapon);
        EXPECT_EQ(WyrmItemName(true, item.index), item.armour);
    }
    EXPECT_EQ(WyrmMonsterName(1, 0), "Bog rat");
    EXPECT_EQ(WyrmMonsterName(6, 2), "Witch of the Fen");
    EXPECT_EQ(WyrmMonsterName(11, 1), "Ancient vampire");
    EXPECT_FALSE(WyrmMonsterName(11, 0).empty());
    // The table goes up to level 12, where the fourth name, index 3, is still valid.
    EXPECT_EQ(WyrmMonsterName(12, 3), "The Black Knight");
    // The values follow 50 x n³: 50 x 8 = 400 for 2, 50 x 27 = 1350 for 3 and 50 x 1331 = 66550
    // for 11. This is the total experience at which level n is left for the next.
    for (auto [n, xp] : {std::pair{1, 50}, {2, 400}, {3, 1350}, {11, 66550}})
        EXPECT_EQ(WyrmXpForLevel(n), xp);

    // A level-1 monster: 6 to 14 hit points, attack 6 to 9, defence 2, 10 to 20 gold, 8 to 12
    // experience; the Wyrm is fixed.
    Node& node = Player(1, "Ann");
    WyrmPlayerRow row = Warrior(node);
    // The numbers are drawn, so many monsters are made and each must stay within its bounds.
    // Reaching both ends isn't checked.
    for (int i = 0; i < 200; ++i) {
        SetUpWyrmMonster(node, row, false);
        EXPECT_GE(VarInt(node, "mHp"), 6);
        EXPECT_LE(VarInt(node, "mHp"), 14);
        EXPECT_GE(VarInt(node, "mAtt"), 6);
        EXPECT_LE(VarInt(node, "mAtt"), 9);
        EXPECT_EQ(VarInt(node, "mDef"), 2);
        EXPECT_GE(VarInt(node, "mGold"), 10);
        EXPECT_LE(VarInt(node, "mGold"), 20);
        EXPECT_GE(VarInt(node, "mXp"), 8);
        EXPECT_LE(VarInt(node, "mXp"), 12);
        // The set-up clears both marks, so a monster is never taken for the Wyrm or a sleeper.
        EXPECT_EQ(Var(node, "wyrm"), "");
        EXPECT_EQ(Var(node, "pvp"), "");
    }
    // The warrior is still level 1 here: with the flag set, the level doesn't scale the foe.
    SetUpWyrmMonster(node, row, true);
    EXPECT_EQ(Var(node, "mName"), "the Wyrm");
    EXPECT_EQ(VarInt(node, "mHp"), 600);
    EXPECT_EQ(VarInt(node, "mAtt"), 100);
    EXPECT_EQ(VarInt(node, "mDef"), 30);
    EXPECT_EQ(Var(node, "wyrm"), "1");
    // A sleeper: attack with the weapon, half the defence with armour.
    WyrmPlayerRow sleeper = row;
    sleeper.user = 2;
    sleeper.name = "Bob";
    sleeper.maxhp = 44;
    sleeper.str = 17;
    sleeper.weapon = 2;
    sleeper.def = 8;
    sleeper.armour = 1;
    SetUpWyrmSleeper(node, sleeper);
    EXPECT_EQ(Var(node, "mName"), "Bob");
    // The sleeper fights with the full 44 hit points of maxhp, not with the current hit points in
    // the row.
    EXPECT_EQ(VarInt(node, "mHp"), 44);
    // 17 strength plus 8 for weapon 2 makes 25.
    EXPECT_EQ(VarInt(node, "mAtt"), 25);
    // Defence 8 plus 4 for armour 1 makes 12, and half of that is 6.
    EXPECT_EQ(VarInt(node, "mDef"), 6);
    EXPECT_EQ(Var(node, "pvp"), "2");
}

TEST_F(WyrmRulesTest, NewsKeepsTheNewest201AndShowsNewestFirst) {
    Node& node = Player(1, "Ann");
    node.cols = 80;
    ShowWyrmNews(node, 8);
    EXPECT_TRUE(Has(Out(node), "  It has been a quiet day."));
    for (int i = 1; i <= 230; ++i) {
        AddWyrmNews("line " + std::to_string(i));
        // The limit holds after each line added, not only at the end.
        ASSERT_LE(NewsCount(), 201);
    }
    EXPECT_EQ(NewsCount(), 201);
    EXPECT_EQ(QueryText("SELECT text FROM wyrm_news ORDER BY id LIMIT 1"), "line 30");
    ShowWyrmNews(node, 3);
    EXPECT_EQ(Out(node), "\n12:00 line 230\n12:00 line 229\n12:00 line 228\n");
    // A line longer than the screen is cut at its width plus 20.
    AddWyrmNews(std::string(200, 'x'));
    ShowWyrmNews(node, 1);
    // The limit is 80 + 20 = 100 characters. Six go to the time, and two lots of three, the length
    // of a colour code such as |07, count without being seen, which leaves 88 of the 200.
    EXPECT_EQ(Out(node), "\n12:00 " + std::string(100 - 3 - 6 - 3, 'x') + "\n");
}

TEST_F(WyrmRulesTest, BareHandsAgainstDefenceTwo) {
    Node& node = Player(1, "Ann");
    WyrmPlayerRow row = Warrior(node);
    // The search takes the leftmost match, so the optional first group is set whenever the mighty
    // blow is announced right before the hit.
    const std::regex hit("(A mighty blow! )?You hit Bog rat for (\\d+)\\.");
    int mighty = 0, plain = 0;
    for (int i = 0; i < 400; ++i) {
        // A fresh foe with 100000 hit points each round can't fall, so each turn yields a plain
        // hit line.
        Foe(node, "Bog rat", 100000, 0, 2);
        row.hp = 20;
        std::smatch m;
        // The match points into this string, so the turn's text must be kept in a variable for as
        // long as m is read.
        const std::string out = Turn(node, row);
        ASSERT_TRUE(std::regex_search(out, m, hit)) << out;
        const int d = std::stoi(m[2]);
        if (m[1].matched) {
            ++mighty;
            // A mighty blow doubles the plain range of 4 to 10. The ranges overlap, so only the
            // announcement tells the two apart.
            EXPECT_GE(d, 8);
            EXPECT_LE(d, 20);
        } else {
            ++plain;
            EXPECT_GE(d, 4);
            EXPECT_LE(d, 10);
        }
        // Attack 0 never passes the armour: a miss, and hit points stay.
        EXPECT_TRUE(Has(out, "Bog rat misses you.")) << out;
        EXPECT_EQ(row.hp, 20);
    }
    EXPECT_GT(mighty, 0);
    // Mighty blows must occur but stay the rarer kind.
    EXPECT_GT(plain, mighty);
    // Against a defence far above the attack a blow still does 1.
    for (int i = 0; i < 30; ++i) {
        Foe(node, "Golem", 1000, 0, 500);
        EXPECT_TRUE(Has(Turn(node, row), "You hit Golem for 1.")) << i;
    }
}

TEST_F(WyrmRulesTest, RunningAwayButNeverFromTheWyrm) {
    Node& node = Player(1, "Ann");
    WyrmPlayerRow row = Warrior(node);
    // Failed runs cost blows, and 100000 hit points outlast sixty turns against the Wyrm's attack
    // of 100.
    row.maxhp = row.hp = 100000;
    SaveWyrmPlayer(row);
    int ran = 0;
    for (int i = 0; i < 60; ++i) {
        Foe(node, "the Wyrm", 600, 100, 30, 0, 0, "1");
        Out(node);
        HandleWyrmFightKey(node, row, "R");
        const std::string out = Out(node);
        EXPECT_TRUE(Has(out, "You can't get away!")) << out;
        // A run that fails still plays the turn, so the warrior's blow falls as well.
        EXPECT_TRUE(Has(out, "You hit the Wyrm for")) << out;
        EXPECT_FALSE(Has(out, "You run away")) << out;
    }
    for (int i = 0; i < 60; ++i) {
        // 1000 hit points keep the rat alive through a failed run, so the only way out of this
        // fight is to get away.
        Foe(node, "Bog rat", 1000, 1, 2);
        Out(node);
        HandleWyrmFightKey(node, row, "R");
        ran += Has(Out(node), "You run away, and live to fight another day.") ? 1 : 0;
    }
    // The bounds are wide because the outcome is drawn: running must work often, but not each
    // time.
    EXPECT_GT(ran, 25);
    EXPECT_LT(ran, 60);
}

TEST_F(WyrmRulesTest, DeathInTheForestAndByTheWyrm) {
    Node& node = Player(1, "Ann");
    for (auto [wyrm, gold, news] :
         {std::tuple{"", 33, "Ann was killed by a Bog rat in the forest."},
          {"1", 0, "Ann went looking for the Wyrm. It found them first."}}) {
        WyrmPlayerRow row = Warrior(node);
        row.hp = 1;
        row.gold = gold;
        row.bank = 70;
        // An empty wyrm text begins with the terminating zero, so the test of its first character
        // picks the rat. The foe's 1000 hit points outlast Ann's blow, and its attack of 1000
        // kills her at 1 hit point.
        Foe(node, *wyrm ? "the Wyrm" : "Bog rat", 1000, 1000, 2, 0, 0, wyrm);
        const std::string out = Turn(node, row);
        EXPECT_TRUE(Has(out, "You have died. The crows will talk about it. Come back tomorrow."))
            << out;
        // With an empty purse the line about lost gold is left out.
        EXPECT_EQ(Has(out, "You lose the 33 gold you were carrying."), gold > 0) << out;
        EXPECT_TRUE(Has(out, "Press a key")) << out;
        // Adding 3 skips the plain "Ann" of the table, since the news carries the name between
        // colour codes.
        EXPECT_EQ(LastNews(), std::string("|15Ann|07") + (news + 3));
        const WyrmPlayerRow back = Row(1);
        EXPECT_EQ(back.alive, 0);
        EXPECT_EQ(back.hp, 0);
        EXPECT_EQ(back.gold, 0);
        // Death takes the gold carried but leaves the bank alone.
        EXPECT_EQ(back.bank, 70);
    }
}

TEST_F(WyrmRulesTest, SlayingTheWyrmRestartsTheWarrior) {
    Node& node = Player(1, "Ann");
    Node& other = Player(2, "Bob");
    // Bob's node has to be where a message from another node reaches its output, for the check
    // near the end.
    other.step = kStepKey;
    WyrmPlayerRow row = Warrior(node);
    row.level = 12;
    // 90000 is above 50 x 12³ = 86400, so lack of experience can't be why no new level is
    // announced.
    row.xp = 90000;
    row.wins = 2;
    row.kills = 5;
    row.bank = 1234;
    row.gold = 999;
    row.weapon = 11;
    row.str = 200;
    row.fights = 15;
    row.charm = 9;
    // With 1 hit point the Wyrm falls to Ann's blow, before its own attack matters.
    Foe(node, "the Wyrm", 1, 100, 30, 0, 0, "1");
    const std::string out = Turn(node, row);
    EXPECT_TRUE(Has(out, "The Wyrm crashes to the ground and moves no more!")) << out;
    EXPECT_TRUE(Has(out, "Bards will get the details wrong.")) << out;
    EXPECT_FALSE(Has(out, "You are now level")) << out;
    EXPECT_EQ(LastNews(), "|14*** Ann slew the Wyrm! *** |07(win number 3)");
    const auto score = QueryRow("SELECT user, name, score, at FROM scores WHERE game = 'wyrm'");
    ASSERT_TRUE(score);
    EXPECT_EQ(score->Int(0), 1);
    EXPECT_EQ(score->Text(1), "Ann");
    // The score is the number of wins, here 2 + 1, not gold or experience.
    EXPECT_EQ(score->Int(2), 3);
    EXPECT_EQ(score->Int(3), NowSeconds());
    const WyrmPlayerRow back = Row(1);
    EXPECT_EQ(back.level, 1);
    EXPECT_EQ(back.xp, 0);
    EXPECT_EQ(back.gold, 50);
    EXPECT_EQ(back.weapon, 0);
    EXPECT_EQ(back.str, 12);
    // Wins, kills and the bank outlive the restart. Level, experience, gold, weapon, strength and
    // charm go back to a new warrior's values.
    EXPECT_EQ(back.wins, 3);
    EXPECT_EQ(back.kills, 5);
    EXPECT_EQ(back.bank, 1234);
    EXPECT_EQ(back.charm, 0);
    EXPECT_EQ(back.fights, 0);
    EXPECT_EQ(back.pfights, 0);
    // The day is set to today together with zero fights. Left empty, it would make StartWyrmDay
    // grant a full set at once.
    EXPECT_EQ(back.day, kToday);
    EXPECT_TRUE(Has(Out(other), "Ann has slain the Wyrm in Varidada!"));
    // No fights until tomorrow: the same day gives nothing back.
    WyrmPlayerRow again = back;
    EXPECT_FALSE(StartWyrmDay(again));
}

TEST_F(WyrmRulesTest, MonsterSpoilsAndADoubleLevelUp) {
    Node& node = Player(1, "Ann");
    WyrmPlayerRow row = Warrior(node);
    // 400 experience passes both 50, for leaving level 1, and 400, for leaving level 2, so one
    // kill brings two levels.
    Foe(node, "Bog rat", 1, 0, 0, 17, 400);
    const int64_t before = NewsCount();
    const std::string out = Turn(node, row);
    EXPECT_TRUE(Has(out, "You have killed the Bog rat! You find 17 gold and gain 400 experience."))
        << out;
    EXPECT_TRUE(Has(out, "You are now level 2! Stronger, tougher, and fully healed.")) << out;
    EXPECT_TRUE(Has(out, "You are now level 3! Stronger, tougher, and fully healed.")) << out;
    // Each level gained makes its own news line.
    EXPECT_EQ(NewsCount(), before + 2);
    EXPECT_EQ(LastNews(), "|15Ann|07 reached level |153|07.");
    const WyrmPlayerRow back = Row(1);
    EXPECT_EQ(back.level, 3);
    EXPECT_EQ(back.gold, 67);
    EXPECT_EQ(back.xp, 400);
    // Each level adds 5 strength and 3 defence: 12 + 2 x 5 = 22 and 5 + 2 x 3 = 11.
    EXPECT_EQ(back.str, 22);
    EXPECT_EQ(back.def, 11);
    // The gain in hit points is drawn, so two levels at 12 to 16 each give a range of 24 to 32.
    EXPECT_GE(back.maxhp, 20 + 24);
    EXPECT_LE(back.maxhp, 20 + 32);
    EXPECT_EQ(back.hp, back.maxhp);
    // Exactly the experience needed is enough; at 12 the level stops.
    row = back;
    // The kill adds 1, which makes exactly the 1350 that level 3 needs.
    row.xp = 1349;
    Foe(node, "Bog rat", 1, 0, 0, 0, 1);
    EXPECT_TRUE(Has(Turn(node, row), "You are now level 4!"));
    row.level = 12;
    row.xp = 10000000;
    Foe(node, "Bog rat", 1, 0, 0, 0, 1);
    EXPECT_FALSE(Has(Turn(node, row), "You are now level"));
    EXPECT_EQ(Row(1).level, 12);
}

TEST_F(WyrmRulesTest, FightsWithASleepingWarrior) {
    Node& node = Player(1, "Ann");
    Node& victimNode = Player(2, "Bob");
    victimNode.step = kStepKey;
    WyrmPlayerRow row = Warrior(node);
    WyrmPlayerRow victim = Warrior(victimNode);
    // An odd amount shows the rounding: half of 41 is taken as 20, and 21 stays with Bob.
    victim.gold = 41;
    victim.level = 3;
    SaveWyrmPlayer(victim);
    Foe(node, "Bob", 1, 0, 0, 0, 0, "", "2");
    std::string out = Turn(node, row);
    EXPECT_TRUE(Has(out, "Bob falls! You take 20 gold and learn 90 experience.")) << out;
    // The 90 experience also lifts Ann to level 2, whose news may be the latest line, so this one
    // is looked up by its text.
    EXPECT_EQ(QueryText("SELECT text FROM wyrm_news WHERE text LIKE '%asleep%'"),
              "|15Ann|07 found |15Bob|07 asleep in the fields and killed them.");
    EXPECT_TRUE(Has(Out(victimNode), "** Ann killed you in Varidada and took 20 gold! **"));
    WyrmPlayerRow back = Row(2);
    EXPECT_EQ(back.gold, 21);
    EXPECT_EQ(back.alive, 0);
    EXPECT_EQ(back.hp, 0);
    EXPECT_EQ(Row(1).kills, 1);
    EXPECT_EQ(Row(1).gold, 70);
    EXPECT_EQ(Row(1).level, 2);

    // The attacker dies: the village talks, the victim (alive again) gets the gold carried.
    back.alive = 1;
    SaveWyrmPlayer(back);
    row = Row(1);
    row.hp = 1;
    Foe(node, "Bob", 100, 1000, 0, 0, 0, "", "2");
    out = Turn(node, row);
    EXPECT_TRUE(Has(out, "The village will talk about it.")) << out;
    EXPECT_TRUE(Has(out, "You lose the 70 gold you were carrying.")) << out;
    EXPECT_EQ(LastNews(),
              "|15Ann|07 tried to kill |15Bob|07 in their sleep, and was killed instead.");
    // Bob's remaining 21 plus the 70 Ann carried make 91.
    EXPECT_EQ(Row(2).gold, 91);
    EXPECT_TRUE(Has(Out(victimNode),
                    "** Ann attacked you in Varidada - and lost! You have their gold. **"));
}

TEST_F(WyrmRulesTest, ASleeperDeletedDuringTheFightKeepsNoRow) {
    Node& node = Player(1, "Ann");
    Node& victimNode = Player(2, "Bob");
    // Both ways a fight can end are tried, since each would otherwise write to the sleeper's row.
    for (bool attackerWins : {true, false}) {
        WyrmPlayerRow row = Warrior(node);
        row.hp = attackerWins ? 20 : 1;
        SaveWyrmPlayer(row);
        Warrior(victimNode);
        // The row goes after it was made but before the blow, while the node's variables still
        // name user 2.
        ASSERT_TRUE(ExecSql("DELETE FROM wyrm_players WHERE user = 2"));
        Foe(node, "Bob", attackerWins ? 1 : 100, attackerWins ? 0 : 1000, 0, 0, 0, "", "2");
        const std::string out = Turn(node, row);
        // Saving a victim that was loaded earlier would bring the deleted row back.
        EXPECT_FALSE(HasRow(2)) << attackerWins;
        // Nobody is left to fight: the fight ends with nothing won and nothing lost.
        EXPECT_TRUE(Has(out, "Bob has gone from the fields: there's nothing to take.")) << out;
        EXPECT_FALSE(Has(out, "falls!")) << out;
        const WyrmPlayerRow back = Row(1);
        EXPECT_EQ(back.kills, 0);
        EXPECT_EQ(back.xp, 0);
        EXPECT_EQ(back.gold, 50);
        EXPECT_EQ(back.alive, 1);
        // The foe's attack of 1000 would have killed Ann at 1 hit point, so an unchanged 1 shows
        // that the turn did nothing to her.
        EXPECT_EQ(back.hp, attackerWins ? 20 : 1);
    }
}

// Two attackers choose the same sleeper before either fight ends; then sleepers who wake, take
// a room or are revived meanwhile. Only a sleeper still in the fields when the blow falls is
// robbed, and an attacker who finds him gone is told so and neither wins nor dies.
TEST_F(WyrmRulesTest, ASleeperIsFoughtOnlyWhileStillAsleep) {
    Node& ann = Player(1, "Ann");
    Node& charlieNode = Player(2, "Charlie");
    Node& cid = Player(3, "Cid");
    Node& dot = Player(4, "Dot");
    charlieNode.step = kStepKey;
    for (Node* n : {&ann, &cid, &dot}) Warrior(*n);
    // Charlie heads the list (number 1) by experience.
    WyrmPlayerRow charlie = Warrior(charlieNode);
    charlie.gold = 1000;
    // The other three have less experience, so the key 1 picks Charlie for each of them.
    charlie.xp = 100;
    SaveWyrmPlayer(charlie);
    // Goes through the screens, so the fight is set up by the game itself from Charlie's stored
    // row.
    const auto ChooseCharlie = [&](Node& attacker) {
        InVillage(attacker);
        Key(attacker, "P");
        const std::string out = Key(attacker, "1");
        EXPECT_TRUE(Has(out, "You creep up on Charlie, asleep in the fields...")) << out;
    };
    // The next blow ends the fight, one way or the other.
    const auto Finish = [&](Node& attacker, bool attackerWins) {
        // Overwrites the foe in the attacker's own node after the set-up, leaving the name and the
        // sleeper's number as they were.
        attacker.vars["mHp"] = attackerWins ? "1" : "500";
        attacker.vars["mAtt"] = attackerWins ? "0" : "100000";
        return Key(attacker, "A");
    };
    // All three fights are open before the first blow, each with its own copy of Charlie in the
    // node's variables.
    for (Node* n : {&ann, &cid, &dot}) ChooseCharlie(*n);
    std::string out = Finish(ann, true);
    EXPECT_TRUE(Has(out, "Charlie falls! You take 500 gold")) << out;
    EXPECT_EQ(Row(2).gold, 500);
    // Counted after Ann's win, so that the two late attackers must add nothing.
    const int64_t news = NewsCount();
    // Drops the notice of Ann's attack, so that the later check for empty output sees only what
    // Cid and Dot cause.
    Out(charlieNode);
    // Cid's blow would kill Charlie, Dot would be killed: both find him gone.
    for (Node* n : {&cid, &dot}) {
        out = Finish(*n, n == &cid);
        EXPECT_TRUE(Has(out, "Charlie has gone from the fields: there's nothing to take.")) << out;
        EXPECT_FALSE(Has(out, "falls!")) << out;
        EXPECT_FALSE(Has(out, "You have died.")) << out;
        const WyrmPlayerRow back = Row(n->userId);
        EXPECT_EQ(back.gold, 50) << n->handle;
        EXPECT_EQ(back.kills, 0) << n->handle;
        EXPECT_EQ(back.alive, 1) << n->handle;
        EXPECT_EQ(back.hp, 20) << n->handle;
    }
    EXPECT_EQ(Row(2).gold, 500);
    EXPECT_EQ(NewsCount(), news);
    EXPECT_EQ(Out(charlieNode), "");

    // Ways a sleeper leaves the fields while the fight goes on.
    const struct {
        const char* what;
        std::function<void()> leave;
    } kLeavings[] = {
        {"wakes in the village",
         [&] {
             Out(charlieNode);
             GoToState(charlieNode, kStateVaridada);
             Out(charlieNode);
         }},
        {"takes a room at the inn",
         [&] {
             WyrmPlayerRow r = Row(2);
             r.atinn = 1;
             SaveWyrmPlayer(r);
         }},
    };
    for (const auto& c : kLeavings) {
        // Puts Charlie back in the fields, alive and not at the inn, since Ann's win or the
        // previous round took him out. His 500 gold stay as they are.
        charlie = Row(2);
        charlie.alive = 1;
        charlie.hp = charlie.maxhp;
        charlie.atinn = 0;
        SaveWyrmPlayer(charlie);
        // The first way of leaving puts Charlie in the village. Without clearing this, he would
        // still count as awake in the next round.
        charlieNode.vars.erase("wyIn");
        WyrmPlayerRow me = Row(3);
        // Cid creeps up on Charlie four times in this test, one more than a day's 3 fights allow,
        // so each round fills them up.
        me.pfights = 3;
        SaveWyrmPlayer(me);
        ChooseCharlie(cid);
        // Has to come between the choice and the blow: earlier, Charlie couldn't be chosen at all.
        c.leave();
        out = Finish(cid, true);
        EXPECT_TRUE(Has(out, "Charlie has gone from the fields: there's nothing to take."))
            << c.what << out;
        EXPECT_EQ(Row(2).gold, 500) << c.what;
        EXPECT_EQ(Row(2).alive, 1) << c.what;
        EXPECT_EQ(Row(3).kills, 0) << c.what;
        EXPECT_EQ(Row(3).gold, 50) << c.what;
        EXPECT_FALSE(Has(Out(charlieNode), "killed you")) << c.what;
    }
    // Still asleep when the blow falls: the fight goes on to its end as before.
    charlieNode.vars.erase("wyIn");
    charlie = Row(2);
    charlie.atinn = 0;
    SaveWyrmPlayer(charlie);
    ChooseCharlie(cid);
    out = Finish(cid, true);
    // Half of the 500 that no late attacker could touch.
    EXPECT_TRUE(Has(out, "Charlie falls! You take 250 gold")) << out;
    EXPECT_EQ(Row(2).gold, 250);
}

// Sums of gold from fights stop at the largest amount; spoils leave the victim only as far as
// the attacker's purse holds them.
TEST_F(WyrmRulesTest, FightGoldStopsAtTheLargestAmount) {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    Node& node = Player(1, "Ann");
    Node& victimNode = Player(2, "Bob");
    WyrmPlayerRow row = Warrior(node);
    row.gold = kMost - 5;
    SaveWyrmPlayer(row);
    Foe(node, "Bog rat", 1, 0, 0, 17, 1);
    // The message names the full 17, though only 5 of it fit in the purse.
    EXPECT_TRUE(Has(Turn(node, row), "You find 17 gold"));
    EXPECT_EQ(Row(1).gold, kMost);

    row = Row(1);
    row.gold = kMost - 5;
    SaveWyrmPlayer(row);
    WyrmPlayerRow victim = Warrior(victimNode);
    victim.gold = 1000;
    SaveWyrmPlayer(victim);
    Foe(node, "Bob", 1, 0, 0, 0, 0, "", "2");
    std::string out = Turn(node, row);
    // Half of 1000 would be 500, but the purse has room for 5, so Bob keeps the other 995.
    EXPECT_TRUE(Has(out, "Bob falls! You take 5 gold")) << out;
    EXPECT_EQ(Row(1).gold, kMost);
    EXPECT_EQ(Row(2).gold, 995);

    // An attacker who dies leaves the gold carried to a victim whose purse is nearly full.
    victim = Row(2);
    victim.alive = 1;
    // Room for 10 in Bob's purse against the 100 Ann carries: he ends at the largest amount, and
    // she still loses the whole 100.
    victim.gold = kMost - 10;
    SaveWyrmPlayer(victim);
    row = Row(1);
    row.hp = 1;
    row.gold = 100;
    SaveWyrmPlayer(row);
    Foe(node, "Bob", 100, 1000, 0, 0, 0, "", "2");
    out = Turn(node, row);
    EXPECT_TRUE(Has(out, "You lose the 100 gold you were carrying.")) << out;
    EXPECT_EQ(Row(2).gold, kMost);
    EXPECT_EQ(Row(1).gold, 0);
}

}  // namespace

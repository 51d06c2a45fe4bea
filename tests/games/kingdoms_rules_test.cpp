// Kingdoms' rules on their own: a month (famine, an empty treasury, too many peasants), the
// buildings torn down when land is lost, the chronicle's length, and battles with the draws
// replayed from a seed (a tie is a defeat), with the defender's rows, news and mail.
#include <gtest/gtest.h>

#include "core/database.h"
#include "core/random.h"
#include "games/kingdoms/kingdoms.h"
#include "kingdoms_fixture.h"

namespace {

// Checks the realm rules by calling them directly on rows built in memory, with a node present
// just to catch the text. Months, tear-downs and new days change the row they are given. A battle
// takes the attacker's row from its caller but finds the defender in the database by name, so a
// test must save the defender first and load it again afterwards. Battles depend on random draws:
// ArmiesFor finds a seed and an army size for a wanted result, and the test sets that seed again
// just before the attack.
class KingdomsRulesTest : public KingdomsFixture {
  protected:
    // Two realms past their protection, saved: Ann's (user 1) and Bob's (user 2).
    static RealmPlayerRow Veteran(int64_t user, const std::string& name, const std::string& realm) {
        RealmPlayerRow r = NewRealm(user, name, realm);
        // Protection lasts while played is below 40, so 40 is the first value that can attack and
        // be attacked.
        r.played = 40;
        EXPECT_TRUE(SaveRealm(r));
        return r;
    }
};

TEST_F(KingdomsRulesTest, AMonthInItsOrder) {
    struct Case {
        const char* what;
        int64_t peasants, soldiers, food, gold, tax, land, farms, markets;
        int64_t wantPeasants, wantSoldiers, wantFood, wantGold;
        const char* report;
    };
    // The first row worked through: 20 farms at 90 bushels and 71 acres without buildings at 3
    // give 2013. 800 peasants eat 1 each and 100 soldiers 2 each, so 3000 + 2013 - 1000 = 4013.
    // Gold is 800 * 20 / 40 in tax plus 80 from each of 5 markets, less half a coin a soldier:
    // 1500 + 800 - 50 = 2250. In the famine row tax and pay still go by the numbers before the
    // deaths, 1000 peasants and 200 soldiers.
    const Case cases[] = {
        {"a new realm", 800, 100, 3000, 1500, 20, 100, 20, 5, 874, 100, 4013, 2250,
         "A month: 2013 bushels harvested, 1000 eaten, 800 gold in, 74 born.\n"},
        // Nothing grows on 9 acres of buildings: a tenth starve, a twentieth desert.
        {"famine", 1000, 200, 0, 5000, 20, 9, 0, 5, 900, 190, 0, 5000 + 500 + 400 - 100,
         "Famine! Only 0 bushels: 100 peasants starve, soldiers desert.\n"},
        // No income: pay is 100 and the treasury holds 0, so a tenth go home.
        {"an empty treasury", 800, 200, 9000, 0, 0, 100, 20, 0, 906, 180, 9000 + 2028 - 1200, 0,
         "A month: 2028 bushels harvested, 1200 eaten, 0 gold in, 106 born.\n"
         "The treasury is empty: 20 unpaid soldiers go home.\n"},
        // 2,600 peasants on 100 acres: room is -100, so a quarter of it, -25, are born.
        {"negative room", 2600, 100, 9000, 5000, 20, 100, 20, 5, 2575, 100, 9000 + 2013 - 2800,
         5000 + 1300 + 400 - 50,
         "A month: 2013 bushels harvested, 2800 eaten, 1700 gold in, -25 born.\n"},
        // Born is cut to the room left.
        {"a full realm", 2490, 100, 9000, 5000, 20, 100, 20, 5, 2500, 100, 9000 + 2013 - 2690,
         5000 + 1245 + 400 - 50,
         "A month: 2013 bushels harvested, 2690 eaten, 1645 gold in, 10 born.\n"},
        {"a famine never leaves fewer than ten", 5, 0, 0, 0, 0, 4, 0, 0, 10, 0, 0, 0,
         "Famine! Only 0 bushels: 0 peasants starve, soldiers desert.\n"},
    };
    Node& node = Ruler(1, "Ann");
    for (const Case& c : cases) {
        // NewRealm also gives two barracks and two towers, which the table doesn't list but which
        // take up acres: with 5 markets they fill the famine row's 9 acres, and alone they fill
        // the last row's 4.
        RealmPlayerRow r = NewRealm(1, "Ann", "Avalon");
        r.peasants = c.peasants;
        r.soldiers = c.soldiers;
        r.food = c.food;
        r.gold = c.gold;
        r.tax = c.tax;
        r.land = c.land;
        r.farms = c.farms;
        r.markets = c.markets;
        // Empties the node's output, so that the report compared below is this month's alone.
        Out(node);
        RunRealmMonth(node, r, false);
        EXPECT_EQ(Out(node), c.report) << c.what;
        EXPECT_EQ(r.peasants, c.wantPeasants) << c.what;
        EXPECT_EQ(r.soldiers, c.wantSoldiers) << c.what;
        EXPECT_EQ(r.food, c.wantFood) << c.what;
        EXPECT_EQ(r.gold, c.wantGold) << c.what;
        EXPECT_EQ(r.turns, 29) << c.what;
        EXPECT_EQ(r.played, 1) << c.what;
        // With true the month passes without a report but is still counted. It works on the row as
        // the first month left it, so just the silence and the count are checked.
        RunRealmMonth(node, r, true);
        EXPECT_EQ(Out(node), "") << c.what;
        EXPECT_EQ(r.played, 2) << c.what;
    }
}

TEST_F(KingdomsRulesTest, BuildingsGoFarmsFirst) {
    struct Case {
        int64_t land, farms, markets, barracks, towers;
        int64_t wantFarms, wantMarkets, wantBarracks, wantTowers;
    };
    // Buildings may not outnumber acres, and the surplus goes in the order farms, markets,
    // barracks, towers. On 3 acres 29 buildings are 26 too many: 20 farms, 5 markets and 1
    // barracks. The last row has 4 too many and no farms or markets, so 3 barracks and 1 tower go.
    const Case cases[] = {
        {29, 20, 5, 2, 2, 20, 5, 2, 2},  // nothing too many
        {20, 20, 5, 2, 2, 11, 5, 2, 2}, {4, 20, 5, 2, 2, 0, 0, 2, 2}, {3, 20, 5, 2, 2, 0, 0, 1, 2},
        {1, 20, 5, 2, 2, 0, 0, 0, 1},   {0, 20, 5, 2, 2, 0, 0, 0, 0}, {2, 0, 0, 3, 3, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        RealmPlayerRow r;
        r.land = c.land;
        r.farms = c.farms;
        r.markets = c.markets;
        r.barracks = c.barracks;
        r.towers = c.towers;
        TearDownExtraBuildings(r);
        EXPECT_EQ(r.farms, c.wantFarms) << c.land;
        EXPECT_EQ(r.markets, c.wantMarkets) << c.land;
        EXPECT_EQ(r.barracks, c.wantBarracks) << c.land;
        EXPECT_EQ(r.towers, c.wantTowers) << c.land;
    }
}

TEST_F(KingdomsRulesTest, TheChronicleKeepsTheNewest201) {
    // The lines left are 30 to 230, which makes 201 with both ends counted.
    for (int i = 1; i <= 230; ++i) AddRealmNews("line " + std::to_string(i));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM realm_news"), 201);
    EXPECT_EQ(QueryText("SELECT text FROM realm_news ORDER BY id LIMIT 1"), "line 30");
}

TEST_F(KingdomsRulesTest, TheChecksComeInOrderAndChangeNothing) {
    struct Case {
        const char* what;
        void (*change)(RealmPlayerRow& attacker, RealmPlayerRow& defender);
        const char* target;
        const char* said;
    };
    // Several rows break two rules at once to fix which refusal is given. An attack on oneself is
    // noticed before youth or spent attacks, a young defender before a young attacker, and a small
    // army before a lack of months. Targets match a ruler or a realm in any mix of capitals.
    const Case cases[] = {
        {"nobody", [](RealmPlayerRow&, RealmPlayerRow&) {}, "Nowhere",
         "There's no realm called that.\n"},
        {"own ruler", [](RealmPlayerRow&, RealmPlayerRow&) {}, "aNN",
         "Your soldiers won't march on their own homes.\n"},
        {"own realm, young and tired too",
         [](RealmPlayerRow& a, RealmPlayerRow&) {
             a.played = 3;
             a.attacks = 0;
         },
         "AVALON", "Your soldiers won't march on their own homes.\n"},
        {"a young defender before a young attacker",
         [](RealmPlayerRow& a, RealmPlayerRow& d) {
             d.played = 39;
             a.played = 0;
         },
         "Bob", "Brigadoon is new, and under the council's protection for now.\n"},
        {"a young attacker", [](RealmPlayerRow& a, RealmPlayerRow&) { a.played = 39; }, "brigadoon",
         "While you're under the council's protection you may not attack.\n"},
        {"no attacks", [](RealmPlayerRow& a, RealmPlayerRow&) { a.attacks = 0; }, "Bob",
         "Your army has marched enough today.\n"},
        {"few soldiers, no months",
         [](RealmPlayerRow& a, RealmPlayerRow&) {
             a.soldiers = 9;
             a.turns = 0;
         },
         "Bob", "You have hardly any soldiers.\n"},
        {"no months", [](RealmPlayerRow& a, RealmPlayerRow&) { a.turns = 0; }, "Bob",
         "The day's months are spent.\n"},
    };
    Node& node = Ruler(1, "Ann");
    for (const Case& c : cases) {
        // Both realms are made anew and saved for each case, so no change from the case before
        // carries over.
        RealmPlayerRow a = Veteran(1, "Ann", "Avalon");
        RealmPlayerRow d = Veteran(2, "Bob", "Brigadoon");
        c.change(a, d);
        // AttackRealm is given just the defender's name, so a changed defender counts only once it
        // is in the database. The attacker's changes are passed in the row itself.
        ASSERT_TRUE(SaveRealm(d));
        const RealmPlayerRow before = a;
        Out(node);
        AttackRealm(node, a, c.target);
        EXPECT_EQ(Out(node), c.said) << c.what;
        EXPECT_EQ(a.turns, before.turns) << c.what;
        EXPECT_EQ(a.attacks, before.attacks) << c.what;
        EXPECT_EQ(a.played, before.played) << c.what;
        EXPECT_EQ(Stored(2).soldiers, 100) << c.what;
    }
    // Checked after the loop: not one of the refused attacks wrote to the defender or the
    // chronicle.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM mail"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM realm_news"), 0);
}

// A seed and the attacker's soldiers for which the seed's two draws make the attack come out
// at the defence plus `above`, the defender's walls being its soldiers plus 25 a tower.
struct Armies {
    // Seed 0 means that no match was found; the search starts at 1.
    uint64_t seed = 0;
    int64_t soldiers = 0;
};
// This repeats the battle's own arithmetic and must follow it step by step, as each division
// rounds down. With walls of 150 and both draws 10, the defence is 150 * 100 / 100 * 6 / 5 = 180,
// and 180 soldiers tie with it.
Armies ArmiesFor(int64_t walls, int64_t above) {
    for (uint64_t seed = 1; seed < 1000; ++seed) {
        SeedRandom(seed);
        // The order matters: the first draw is the attacker's and the second the defender's, as in
        // the battle. Swapped, the seed would give another result there.
        const int64_t r1 = Random(0, 20), r2 = Random(0, 20);
        const int64_t defence = walls * (90 + r2) / 100 * 6 / 5;
        // The count starts at 10 because an army of 9 is refused. Some strengths can't be reached:
        // with a draw of 20, 19 soldiers count as 20 and 20 as 22, so 21 is skipped and a later
        // seed has to serve.
        for (int64_t s = 10; s < 400; ++s)
            if (s * (90 + r1) / 100 == defence + above) return {seed, s};
    }
    return {};
}

TEST_F(KingdomsRulesTest, ATieIsADefeat) {
    // Two towers at 25 each on top of 100 soldiers make the walls 150.
    const Armies tie = ArmiesFor(150, 0);
    ASSERT_NE(tie.seed, 0u);
    Node& node = Ruler(1, "Ann");
    RealmPlayerRow a = Veteran(1, "Ann", "Avalon");
    Veteran(2, "Bob", "Brigadoon");
    a.soldiers = tie.soldiers;
    // The search has used up draws, so the seed is set again for the battle to start from the same
    // place.
    SeedRandom(tie.seed);
    Out(node);
    AttackRealm(node, a, "brigadoon");
    // A beaten attacker loses 15 in 100, rounded down; the defender's 5 are 5 in 100 of its 100
    // soldiers.
    const int64_t lost = tie.soldiers * 15 / 100;
    EXPECT_EQ(Out(node), "Your " + std::to_string(tie.soldiers) +
                             " soldiers march on Brigadoon, held by 100 soldiers and 2 towers"
                             "...\nDefeat. The walls hold, and " +
                             std::to_string(lost) +
                             " of your soldiers don't come back. They lose 5.\n");
    EXPECT_EQ(a.soldiers, tie.soldiers - lost);
    EXPECT_EQ(a.losses, 1);
    // A lost attack costs as much as a won one: one of the day's three attacks and one month,
    // which also counts in played.
    EXPECT_EQ(a.attacks, 2);
    EXPECT_EQ(a.turns, 29);
    EXPECT_EQ(a.played, 41);
    const RealmPlayerRow d = Stored(2);
    EXPECT_EQ(d.soldiers, 95);
    EXPECT_EQ(d.wins, 1);
    EXPECT_EQ(d.land, 100);
    EXPECT_EQ(QueryText("SELECT text FROM realm_news"),
              "Brigadoon threw back an attack by Avalon (Ann).");
    const auto mail = QueryRow("SELECT fromuser, fromname, touser, subject, body FROM mail");
    ASSERT_TRUE(mail);
    // Sender 0 with the game's name marks the letter as coming from no member.
    EXPECT_EQ(mail->Int(0), 0);
    EXPECT_EQ(mail->Text(1), "Kingdoms");
    EXPECT_EQ(mail->Int(2), 2);
    EXPECT_EQ(mail->Text(3), "You threw back Avalon");
    EXPECT_EQ(mail->Text(4),
              "Avalon (Ann) attacked Brigadoon, and your soldiers held the walls. You lost 5 of "
              "them.\n\nDoors & games, K.");
    // Attacking saves the defender only: the attacker's row is the caller's to save.
    EXPECT_EQ(Stored(1).soldiers, 100);
}

TEST_F(KingdomsRulesTest, AVictoryTakesLandGoldAndBuildings) {
    // Without towers the walls are the 100 soldiers alone. One above the defence is the narrowest
    // victory, the other side of the tie tested before.
    const Armies win = ArmiesFor(100, 1);
    ASSERT_NE(win.seed, 0u);
    for (const int64_t land : {29, 5}) {
        // The queries below read the mail without picking a letter, so the one from the first pass
        // must go. The chronicle keeps its lines, and its newest is read instead.
        ExecSql("DELETE FROM mail");
        Node& node = Ruler(1, "Ann");
        RealmPlayerRow a = Veteran(1, "Ann", "Avalon");
        RealmPlayerRow d = Veteran(2, "Bob", "Brigadoon");
        d.towers = 0;
        d.markets = 4;
        d.farms = land == 5 ? 0 : 20;  // 26 or 6 buildings
        d.barracks = 2;
        d.land = land;
        d.gold = 1234;
        ASSERT_TRUE(SaveRealm(d));
        a.soldiers = win.soldiers;
        SeedRandom(win.seed);
        // These two draws stand for the strengths and are dropped, so that r3 and r4 are the third
        // and fourth, which set the losses. The seed is then set once more for the battle itself.
        Random(0, 20);
        Random(0, 20);
        const int64_t r3 = Random(0, 5), r4 = Random(0, 5);
        SeedRandom(win.seed);
        Out(node);
        AttackRealm(node, a, "BOB");
        // A tenth of the land is taken, rounded down but at least one acre: 29 gives 2, while 5
        // would give 0 and gives 1. The gold is a tenth of 1234, so 123.
        const int64_t taken = land == 5 ? 1 : 2;
        // The winner loses 5 to 10 in 100 of its soldiers and the loser 10 to 15 in 100.
        const int64_t aLoss = win.soldiers * (5 + r3) / 100, dLoss = 100 * (10 + r4) / 100;
        const std::string out = Out(node);
        EXPECT_NE(out.find("Victory! You take " + std::to_string(taken) +
                           " acres and 123 gold. "
                           "You lose " +
                           std::to_string(aLoss) + " soldiers, they lose " + std::to_string(dLoss) +
                           ".\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(a.land, 100 + taken);
        // The plunder is the whole change: an attack uses up a month's turn but brings in no tax
        // and pays no soldiers.
        EXPECT_EQ(a.gold, 1500 + 123);
        EXPECT_EQ(a.soldiers, win.soldiers - aLoss);
        EXPECT_EQ(a.wins, 1);
        const RealmPlayerRow s = Stored(2);
        EXPECT_EQ(s.land, land - taken);
        EXPECT_EQ(s.gold, 1234 - 123);
        EXPECT_EQ(s.soldiers, 100 - dLoss);
        EXPECT_EQ(s.losses, 1);
        // 29 acres: 27 left for 26 buildings, none go. 5 acres: 4 left for 6, and with no
        // farms two markets go.
        EXPECT_EQ(s.farms, land == 5 ? 0 : 20);
        EXPECT_EQ(s.markets, land == 5 ? 2 : 4);
        EXPECT_EQ(s.barracks, 2);
        EXPECT_EQ(QueryText("SELECT text FROM realm_news ORDER BY id DESC LIMIT 1"),
                  "Avalon (Ann) conquered " + std::to_string(taken) + " acres of Brigadoon.");
        EXPECT_EQ(QueryText("SELECT subject FROM mail WHERE touser = 2 AND fromuser = 0 AND "
                            "fromname = 'Kingdoms'"),
                  "Avalon has taken some of your land");
        EXPECT_EQ(QueryText("SELECT body FROM mail"),
                  "Avalon (Ann) attacked Brigadoon and won: they took " + std::to_string(taken) +
                      " acres and 123 gold, and " + std::to_string(dLoss) +
                      " of your soldiers fell.\n\nDoors & games, K.");
    }
}

TEST_F(KingdomsRulesTest, ANewDayForgetsWhatWasLeft) {
    RealmPlayerRow r = NewRealm(1, "Ann", "Avalon");
    r.turns = 4;
    r.attacks = 0;
    // The new realm carries today's date, so this call finds the same day and leaves the 4 months
    // alone. With an old date the day's 30 months and 3 attacks replace what was left and aren't
    // added to it, or there would be 34.
    StartRealmDay(r);
    EXPECT_EQ(r.turns, 4);
    r.day = "2000-01-01";
    StartRealmDay(r);
    EXPECT_EQ(r.day, RealmToday());
    EXPECT_EQ(r.turns, 30);
    EXPECT_EQ(r.attacks, 3);
    EXPECT_EQ(RealmBuildings(r), 29);
    EXPECT_EQ(BarracksRoom(r), 220);
    // The buildings, 20 farms, 5 markets, 2 barracks and 2 towers, count for 120 each, 3480 of the
    // total.
    EXPECT_EQ(RealmWorth(r), 4000 + 29 * 120 + 800 + 800 + 75 + 60);
}

}  // namespace

// The places of the village driven through the screens' input: the forest and its events, the
// shops' trade-in, the healer, the bank and the inn, on a seeded source.
#include <limits>

#include "games/varidada/varidada_fixture.h"

namespace {

// Plays single keys and typed lines into the village's places and checks what they bring: the text
// that comes back, the stored warrior and the node's "wy" variable, which tells the screen now
// waiting for input. One warrior, Ann with user number 1, serves each test. Set changes her stored
// row between steps and the place is then entered afresh, so a test can begin in a chosen state
// without playing up to it. Where the outcome is drawn, the source is seeded right before the key
// that draws.
class WyrmPlacesTest : public VaridadaTest {
  protected:
    Node* node = nullptr;
    void SetUp() override {
        VaridadaTest::SetUp();
        node = &Player(1, "Ann");
        Warrior(*node);
        InVillage(*node);
    }
    // Changes the stored warrior.
    void Set(const std::function<void(WyrmPlayerRow&)>& change) {
        WyrmPlayerRow row = Row(1);
        change(row);
        SaveWyrmPlayer(row);
    }
    // From the village: a place's key, then the input there; what the input brought.
    std::string At(const std::string& placeKey, const std::string& input) {
        // Starting from the village makes the call independent of the screen the last step left.
        // Only the second key's output is returned, so the place's own opening text has to be
        // checked with Key instead.
        InVillage(*node);
        Key(*node, placeKey);
        return Key(*node, input);
    }
};

TEST_F(WyrmPlacesTest, ForestEventsSpendAFight) {
    // The two snare rows pin its cost for a weak warrior: at 1 hit point it takes 0, so it can't
    // kill there, and at 7 it takes 1 and leaves 6.
    const struct {
        int64_t draw, hp;
        const char* line;
        int64_t hpAfter, goldAfter, xpAfter;
    } kEvents[] = {
        {1, 3, "A fairy lands on your shoulder and sings. Your wounds close: full hit points.", 20,
         50, 0},
        {2, 20, "An old woman by a fire tells you stories of the Wyrm. +6 experience.", 20, 50, 6},
        {3, 1, "A snare! You get free, but it costs you 0 hit points.", 1, 50, 0},
        {3, 7, "A snare! You get free, but it costs you 1 hit points.", 6, 50, 0},
        {4, 20,
         "You hear the Wyrm far off, and the whole forest goes quiet. (Nothing happens. This "
         "time.)",
         20, 50, 0},
    };
    for (const auto& e : kEvents) {
        // Each round sets the fields an event may touch, so nothing carries over from the row
        // before.
        Set([&](WyrmPlayerRow& r) {
            r.hp = e.hp;
            r.fights = 5;
            r.xp = 0;
            r.gold = 50;
        });
        InVillage(*node);
        Key(*node, "F");
        // The lambda makes the same draws in the same order as the look into the forest: a 0 out
        // of 0 to 7 means an event instead of a monster, and the second draw picks which. It has
        // to stand directly before L, since a draw in between would shift the sequence.
        SeedSoThat([&] { return Random(0, 7) == 0 && Random(0, 4) == e.draw; });
        const std::string out = Key(*node, "L");
        EXPECT_TRUE(Has(out, e.line)) << out;
        EXPECT_TRUE(Has(out, "Press a key")) << out;
        const WyrmPlayerRow back = Row(1);
        EXPECT_EQ(back.hp, e.hpAfter) << e.line;
        EXPECT_EQ(back.gold, e.goldAfter) << e.line;
        EXPECT_EQ(back.xp, e.xpAfter) << e.line;
        // Each event costs one of the 5 fights, even the one in which nothing happens.
        EXPECT_EQ(back.fights, 4) << e.line;
        EXPECT_EQ(Var(*node, "wy"), "x");
    }
    // The bag: 20 x L² plus up to 20 x L.
    Set([](WyrmPlayerRow& r) { r.level = 2; });
    InVillage(*node);
    Key(*node, "F");
    SeedSoThat([] { return Random(0, 7) == 0 && Random(0, 4) == 0; });
    EXPECT_TRUE(Has(Key(*node, "L"), "You find a leather bag under a root: "));
    // The last event paid nothing, so gold is still 50. At level 2 the bag holds from 20 x 4 = 80
    // to 80 + 20 x 2 = 120.
    EXPECT_GE(Row(1).gold, 50 + 80);
    EXPECT_LE(Row(1).gold, 50 + 120);
}

TEST_F(WyrmPlacesTest, ForestMonstersTheWyrmAndTiredness) {
    InVillage(*node);
    std::string out = Key(*node, "F");
    EXPECT_TRUE(Has(out, "Tall dark trees. Something moves in the bracken.")) << out;
    EXPECT_FALSE(Has(out, "seek the Wyrm")) << out;
    // Any first draw but 0 brings a monster, so the second draw is left open.
    SeedSoThat([] { return Random(0, 7) != 0; });
    out = Key(*node, "L");
    EXPECT_TRUE(Has(out, " leaps out at you!")) << out;
    EXPECT_TRUE(Has(out, "[A]ttack  [R]un  ")) << out;
    EXPECT_EQ(Var(*node, "wy"), "fight");
    // The fight is spent when the monster appears, before a blow falls: 20 becomes 19.
    EXPECT_EQ(Row(1).fights, 19);
    // Below level 12 W only draws the forest again and spends nothing.
    Key(*node, "R");
    // Whether the run succeeded isn't checked, because At starts again from the village.
    out = At("F", "W");
    EXPECT_TRUE(Has(out, "Tall dark trees.")) << out;
    EXPECT_EQ(Row(1).fights, 19);
    Set([](WyrmPlayerRow& r) { r.level = 12; });
    InVillage(*node);
    EXPECT_TRUE(Has(Key(*node, "F"), "[W] seek the Wyrm"));
    out = Key(*node, "W");
    EXPECT_TRUE(Has(out, "The Wyrm wakes.")) << out;
    EXPECT_TRUE(Has(out, "against the Wyrm (600 HP)")) << out;
    // Seeking the Wyrm costs a fight like any other look: 19 becomes 18.
    EXPECT_EQ(Row(1).fights, 18);
    Set([](WyrmPlayerRow& r) { r.fights = 0; });
    EXPECT_TRUE(Has(At("F", "L"), "You're too tired to fight any more today."));
    // Without fights W only draws the forest again, even at level 12.
    EXPECT_TRUE(Has(At("F", "W"), "Tall dark trees."));
    EXPECT_TRUE(Has(At("F", "H"), "The village"));
}

TEST_F(WyrmPlacesTest, ShopsTradeInBothWays) {
    // Bare hands are worth nothing in trade, so the stick costs its full 100 and leaves 50.
    Set([](WyrmPlayerRow& r) { r.gold = 150; });
    std::string out = At("W", "1");
    EXPECT_TRUE(Has(out, "Done. You now have Stick (100 gold).")) << out;
    EXPECT_EQ(Row(1).gold, 50);
    EXPECT_EQ(Row(1).weapon, 1);
    EXPECT_TRUE(Has(At("W", "1"), "You have that one already."));
    // The dagger costs 400 less half the stick.
    out = At("W", "2");
    // 400 - 100 / 2 = 350 is more than the 50 gold left, so the stick stays in hand.
    EXPECT_TRUE(Has(out, "You can't afford that. It's 350 with your old one in trade.")) << out;
    EXPECT_EQ(Row(1).weapon, 1);
    // Trading the Wyrmguard for a jerkin pays half of 250000 less 100.
    Set([](WyrmPlayerRow& r) {
        r.armour = 11;
        r.gold = 0;
    });
    InVillage(*node);
    out = Key(*node, "A");
    EXPECT_TRUE(Has(out, "You have Wyrmguard; it's worth half its price in trade.")) << out;
    // The list lines are compared with their padding, so a change of column width shows up here.
    EXPECT_TRUE(Has(out, " 11  Wyrmguard        +90   250000 gold  (yours)")) << out;
    EXPECT_TRUE(Has(out, "  1  Leather jerkin   + 4      100 gold\n")) << out;
    EXPECT_FALSE(Has(out, "Rags")) << out;
    out = Key(*node, "1");
    // 100 - 250000 / 2 = -124900: a price below zero is paid out to the warrior.
    EXPECT_TRUE(Has(out, "Done. You now have Leather jerkin (-124900 gold).")) << out;
    EXPECT_EQ(Row(1).gold, 124900);
    EXPECT_EQ(Row(1).armour, 1);
    // A purse near the largest amount stops there.
    Set([](WyrmPlayerRow& r) {
        r.armour = 11;
        r.gold = std::numeric_limits<int64_t>::max() - 10;
    });
    InVillage(*node);
    Key(*node, "A");
    EXPECT_TRUE(Has(Key(*node, "1"), "Done. You now have Leather jerkin (-124900 gold)."));
    // Only 10 more gold fit, yet the message above still names the full 124900.
    EXPECT_EQ(Row(1).gold, std::numeric_limits<int64_t>::max());
    Set([](WyrmPlayerRow& r) { r.gold = 124900; });
    // Items run from 1 to 11, so 0 and 12 lie just outside. Such input leads back to the village
    // without a purchase.
    for (const char* line : {"", "0", "12", "x"}) {
        out = At("W", line);
        EXPECT_TRUE(Has(out, "The village")) << line;
        EXPECT_EQ(Row(1).gold, 124900) << line;
    }
}

TEST_F(WyrmPlacesTest, TheHealersRules) {
    // At level 2 a point costs 2 gold, and 10 points are missing. With 7 gold, 7 / 2 = 3 points
    // are healed for 6, which leaves 13 hit points and 1 gold. Asking for 4 points with 5 gold
    // likewise brings only 2.
    const struct {
        int64_t level, hp, gold;
        const char *key, *line;
        int64_t hpAfter, goldAfter;
    } kCases[] = {
        {2, 10, 100, "A", "You have 20 HP now.", 20, 80},
        {2, 10, 7, "A", "You have 13 HP now.", 13, 1},  // as many whole points as gold buys
        {2, 10, 0, "A", "You have 10 HP now.", 10, 0},
        {2, 10, 100, "50", "You have 20 HP now.", 20, 80},  // only the missing points
        {2, 10, 5, "4", "You have 12 HP now.", 12, 1},
        {2, 10, 100, "", "You have 10 HP now.", 10, 100},
    };
    for (const auto& c : kCases) {
        Set([&](WyrmPlayerRow& r) {
            r.level = c.level;
            r.hp = c.hp;
            r.gold = c.gold;
        });
        InVillage(*node);
        std::string out = Key(*node, "H");
        // The quote covers the 10 missing points whatever the purse holds, so it's 20 even with no
        // gold.
        EXPECT_TRUE(Has(out, "\"Healing all of that will be 20 gold.\" (2 a point)")) << out;
        // A heals at once, while an amount is typed only after S.
        if (std::string(c.key) != "A") Key(*node, "S");
        out = Key(*node, c.key);
        EXPECT_TRUE(Has(out, c.line)) << c.key << out;
        EXPECT_EQ(Row(1).hp, c.hpAfter) << c.key;
        EXPECT_EQ(Row(1).gold, c.goldAfter) << c.key;
    }
    Set([](WyrmPlayerRow& r) { r.hp = r.maxhp; });
    InVillage(*node);
    EXPECT_TRUE(Has(Key(*node, "H"), "\"Nothing wrong with you. Off you go.\""));
}

TEST_F(WyrmPlacesTest, TheBanksRules) {
    // At the limit (gold and bank each kH, the last two rows) only what the other side can hold
    // moves, up to the largest amount kM: nothing is lost.
    constexpr int64_t kH = int64_t{1} << 62, kM = std::numeric_limits<int64_t>::max();
    // "$10" moves 16, as the dollar sign marks a hexadecimal number: 75 - 16 = 59 and 5 + 16 = 21.
    // An amount above what is there is cut to it, so 900 from a bank of 5 moves 5. At the limit
    // the other side has room for kM - kH = 2^62 - 1, which leaves 1 behind.
    const struct {
        int64_t gold, bank;
        const char *key, *line;
        int64_t goldAfter, bankAfter;
    } kCases[] = {
        {75, 5, "D", "", 0, 80},  // an empty line moves everything
        {75, 5, "D", "   ", 0, 80}, {75, 5, "D", "30", 45, 35}, {75, 5, "D", "abc", 75, 5},
        {75, 5, "D", "0", 75, 5},   {75, 5, "D", "-20", 75, 5}, {75, 5, "D", "$10", 59, 21},
        {75, 5, "W", "900", 80, 0}, {75, 5, "W", "", 80, 0},    {75, 5, "W", "\x1b", 75, 5},
        {kH, kH, "D", "", 1, kM},   {kH, kH, "W", "", kM, 1},
    };
    for (const auto& c : kCases) {
        Set([&](WyrmPlayerRow& r) {
            r.gold = c.gold;
            r.bank = c.bank;
        });
        InVillage(*node);
        EXPECT_TRUE(Has(Key(*node, "B"), "A gnome counts coins behind iron bars."));
        EXPECT_TRUE(Has(Key(*node, c.key), "how much (Enter: all)?"));
        const std::string out = Key(*node, c.line);
        EXPECT_TRUE(Has(
            out, "Gold " + std::to_string(c.goldAfter) + "  Bank " + std::to_string(c.bankAfter)))
            << c.line << out;
        EXPECT_EQ(Row(1).gold, c.goldAfter) << c.line;
        EXPECT_EQ(Row(1).bank, c.bankAfter) << c.line;
        // The warrior stays in the bank after each line, whether or not gold moved.
        EXPECT_EQ(Var(*node, "wy"), "bank");
    }
}

TEST_F(WyrmPlacesTest, OneChatADayWhicheverHost) {
    // The four draws add 0, 1, 2 and 3 charm. The 8 also raises the most hit points by 2, and the
    // 9 pays 25 gold and is the only one to make news.
    const struct {
        int64_t draw, charm;
        const char* line;
        int64_t charmAfter, maxhpAfter, goldAfter;
        bool purseNews;
    } kDraws[] = {
        {1, 0, "You try a line you heard from a bard. Marta groans. (Charm unchanged.)", 0, 20, 50,
         false},
        {5, 0, "Marta laughs at your joke. You feel more charming. (Charm 1.)", 1, 20, 50, false},
        {8, 0, "Marta buys YOU a drink. Your heart swells (and so do your hit points: +2).", 2, 22,
         50, false},
        {9, 0, "Marta slips you a purse 'for the road'. You find 25 gold in it.", 3, 20, 75, true},
    };
    for (const auto& d : kDraws) {
        Set([&](WyrmPlayerRow& r) {
            // The day before kToday, so today's chat is still free in each round.
            r.flirted = "2026-04-30";
            r.charm = d.charm;
            r.maxhp = r.hp = 20;
            r.gold = 50;
        });
        // With the table empty, the count below comes from this round's chat alone.
        ExecSql("DELETE FROM wyrm_news");
        InVillage(*node);
        Key(*node, "I");
        SeedSoThat([&] { return Random(0, 9) == d.draw; });
        const std::string out = Key(*node, "M");
        EXPECT_TRUE(Has(out, d.line)) << out;
        const WyrmPlayerRow back = Row(1);
        EXPECT_EQ(back.flirted, kToday);
        EXPECT_EQ(back.charm, d.charmAfter);
        EXPECT_EQ(back.maxhp, d.maxhpAfter);
        EXPECT_EQ(back.gold, d.goldAfter);
        EXPECT_EQ(NewsCount(), d.purseNews ? 1 : 0);
        // The second chat today, with the other host, changes nothing.
        const std::string again = At("I", "B");
        EXPECT_TRUE(
            Has(again, "Rowan gives you a look that says \"Once a day is plenty, thank you.\""))
            << again;
        EXPECT_EQ(Row(1).charm, d.charmAfter);
        EXPECT_EQ(Row(1).gold, d.goldAfter);
    }
    // At charm 20 to 22 each day's chat tells the news, whatever the host does.
    for (auto [charm, news] : {std::pair{19, false}, {20, true}, {22, true}, {23, false}}) {
        Set([&](WyrmPlayerRow& r) {
            // An empty date counts as no chat today.
            r.flirted = "";
            r.charm = charm;
        });
        // Otherwise the line told at charm 22 would still be the latest when 23 is checked.
        ExecSql("DELETE FROM wyrm_news");
        InVillage(*node);
        Key(*node, "I");
        SeedSoThat([] { return Random(0, 9) == 0; });
        Key(*node, "B");
        // Two truth values are compared: at 19 and 23, just outside the range, the latest news
        // must not be this line.
        EXPECT_EQ(LastNews() == "|13Ann is the most charming warrior in Varidada (or thinks so).",
                  news)
            << charm;
    }
}

TEST_F(WyrmPlacesTest, ARoomAtTheInn) {
    Set([](WyrmPlayerRow& r) {
        // A room costs 60 at level 3, so 59 is one coin short.
        r.level = 3;
        r.gold = 59;
    });
    InVillage(*node);
    EXPECT_TRUE(Has(Key(*node, "I"), "A room for the night costs 60 gold,"));
    EXPECT_TRUE(Has(Key(*node, "R"), "You can't afford a room."));
    Set([](WyrmPlayerRow& r) { r.gold = 60; });
    const std::string out = At("I", "R");
    EXPECT_TRUE(Has(out, "You climb the stairs to a small, safe room, and sleep.")) << out;
    // Taking a room ends the visit: the node is back at the doors and "wyIn" is cleared, while the
    // stored row remembers the room.
    EXPECT_EQ(node->state, kStateDoors);
    EXPECT_EQ(Var(*node, "wyIn"), "");
    EXPECT_EQ(Row(1).atinn, 1);
    EXPECT_EQ(Row(1).gold, 0);
    // The room doesn't keep the warrior from coming back the same day.
    EXPECT_TRUE(Has(At("I", "ENTER"), "The village"));
}

}  // namespace

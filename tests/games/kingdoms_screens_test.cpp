// Kingdoms' screens through the node table: guests, founding a realm, the menu keys, the
// answers of state 104 with their refusals, the list of realms and the chronicle.
#include <gtest/gtest.h>

#include "core/database.h"
#include "core/random.h"
#include "games/kingdoms/kingdoms.h"
#include "kingdoms_fixture.h"
#include "platform/clock.h"

namespace {

// Plays Kingdoms as a caller would: a test saves a realm row, moves a node to a screen with
// GoToState and sends it keys or lines. It then checks the text that came out, the state the node
// is left in and the row read back with Stored. The screens work from the stored row, so a test
// changes a realm by saving it before the next key goes in.
class KingdomsScreensTest : public KingdomsFixture {
  protected:
    std::string Send(Node& node, const std::string& text) {
        // Takes what is still waiting and drops it, so the text returned holds only what this
        // input brought and a check can't match an earlier screen.
        Out(node);
        h.Input(node, text);
        return Out(node);
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(KingdomsScreensTest, GuestsAreSentBack) {
    // User number 0 is a guest.
    Node& node = Ruler(0, "");
    GoToState(node, kStateKingdoms);
    EXPECT_TRUE(Has(Out(node), "Kingdoms is for members: join, and come back."));
    EXPECT_EQ(node.state, kStatePause);
    // The pause state goes on to the state number kept in "next", so a key press takes the guest
    // back to the games menu.
    EXPECT_EQ(Var(node, "next"), std::to_string(kStateDoors));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM realm_players"), 0);
}

TEST_F(KingdomsScreensTest, FoundingARealm) {
    // Bob's realm has to be stored first, for Ann's first answer to run into its name.
    ASSERT_TRUE(SaveRealm(NewRealm(2, "Bob", "Brigadoon")));
    Node& node = Ruler(1, "Ann");
    GoToState(node, kStateKingdoms);
    std::string out = Out(node);
    EXPECT_TRUE(Has(out,
                    "For your first 40 months nobody may attack you.\n\nWhat is your realm "
                    "called? "))
        << out;
    EXPECT_EQ(node.state, kStateKingdomsPrompt);
    // Spaces around the name are cut and case is ignored, so this is the same as "Brigadoon". The
    // refusal asks again and the node stays at the prompt.
    out = Send(node, "  bRIGADOON ");
    EXPECT_TRUE(Has(out, "There's a realm called that already.\n\nWhat is your realm called?"))
        << out;
    out = Send(node, "The Kingdom of Far Far Away");
    EXPECT_TRUE(Has(out,
                    "Months left today 30 of 30   Attacks left 3   Tax 20%   Worth 9215  "
                    "(safe)"))
        << out;
    EXPECT_TRUE(Has(out, "  Land          100 acres (71 free)        Peasants     800\n"));
    EXPECT_TRUE(Has(out, "  Soldiers      100 (barracks room 220)\n"));
    EXPECT_EQ(node.state, kStateKingdoms);
    const RealmPlayerRow r = Stored(1);
    // Names are cut to 24 characters: the 27 typed lose the "way" of "Away". The chronicle's line
    // below has the cut name too.
    EXPECT_EQ(r.realm, "The Kingdom of Far Far A");
    EXPECT_EQ(r.name, "Ann");
    EXPECT_EQ(r.day, RealmToday());
    EXPECT_EQ(QueryText("SELECT text FROM realm_news"),
              "Ann was crowned in The Kingdom of Far Far A.");

    // A second node of hers, left at the question, brings her to her realm, not a new one.
    Node& other = Ruler(1, "Ann");
    other.vars["rlAsk"] = "name";
    // The state is set directly, not through GoToState, so the node stands at the question without
    // the entry code having looked for a realm. The answer itself has to find the one she has.
    other.state = kStateKingdomsPrompt;
    Send(other, "Elsewhere");
    EXPECT_EQ(Stored(1).realm, "The Kingdom of Far Far A");
    EXPECT_EQ(other.state, kStateKingdoms);
    // An empty answer or ESC goes back to the games menu.
    Node& carl = Ruler(3, "Carl");
    // Spaces alone are trimmed to nothing and count as an empty answer. Each round enters Kingdoms
    // again, since the one before left Carl at the games menu.
    for (const char* cancel : {"", "\x1b", "   "}) {
        GoToState(carl, kStateKingdoms);
        Send(carl, cancel);
        EXPECT_EQ(carl.state, kStateDoors) << cancel;
    }
    RealmPlayerRow none;
    EXPECT_FALSE(LoadRealm(3, none));
}

TEST_F(KingdomsScreensTest, TheAnswers) {
    struct Case {
        const char* key;
        const char* answer;
        // A plain function pointer is enough here, as lambdas that capture nothing convert to it.
        void (*set)(RealmPlayerRow&);
        const char* said;  // the line before the pause; empty: the status is drawn again
        // What the stored row must hold afterwards. A refused answer has to leave all four as they
        // were.
        int64_t gold, soldiers, farms, tax;
    };
    const auto none = [](RealmPlayerRow&) {};
    // A farm costs 250, so "f 3" leaves 3300 - 750 = 2550; with no readable number, as in "Fx",
    // one is built. A new realm has 29 buildings, so 34 acres leave room for 5. Soldiers cost 15
    // each: 120 cost 1800, leave 1500 and fill the barracks (100 + 120 = 220), while 101 cost
    // 1515, one more than the 1514 held. Recruiting "many" counts as none and just redraws the
    // status, but a tax of "lots" is refused, because 0 is a real tax rate.
    const Case cases[] = {
        {"B", "F", none, "Built. That was 250 gold.", 3050, 100, 21, 20},
        {"B", "f 3", none, "Built. That was 750 gold.", 2550, 100, 23, 20},
        {"B", "Fx", none, "Built. That was 250 gold.", 3050, 100, 21, 20},
        {"B", "X3", none, "F, M, B or T, then how many.", 3300, 100, 20, 20},
        {"B", "F10", [](RealmPlayerRow& r) { r.land = 34; },
         "There's only room for 5 more buildings.", 3300, 100, 20, 20},
        {"B", "T7", none, "That would cost 3500 gold.", 3300, 100, 20, 20},
        {"R", "120", none, "120 peasants take up arms.", 1500, 220, 20, 20},
        {"R", "121", none, "The barracks have room for 120 more.", 3300, 100, 20, 20},
        {"R", "101", [](RealmPlayerRow& r) { r.gold = 1514; }, "That would cost 1515 gold.", 1514,
         100, 20, 20},
        {"R", "50", [](RealmPlayerRow& r) { r.peasants = 99; }, "The fields can't spare that many.",
         3300, 100, 20, 20},
        {"R", "0", none, "", 3300, 100, 20, 20},
        {"R", "many", none, "", 3300, 100, 20, 20},
        {"T", "0", none, "", 3300, 100, 20, 0},
        {"T", "50", none, "", 3300, 100, 20, 50},
        {"T", "51", none, "From 0 to 50.", 3300, 100, 20, 20},
        {"T", "lots", none, "From 0 to 50.", 3300, 100, 20, 20},
        {"T", "-5", none, "From 0 to 50.", 3300, 100, 20, 20},
        {"B", "\x1b", none, "", 3300, 100, 20, 20},
    };
    Node& node = Ruler(1, "Ann");
    for (const Case& c : cases) {
        // Every case starts from a fresh realm with 3300 gold, so nothing built or spent in one
        // carries over to the next.
        RealmPlayerRow r = NewRealm(1, "Ann", "Avalon");
        r.gold = 3300;
        c.set(r);
        ASSERT_TRUE(SaveRealm(r));
        // Entering the status again also takes the node out of the pause that the last case may
        // have ended in.
        GoToState(node, kStateKingdomsStatus);
        Send(node, c.key);
        ASSERT_EQ(node.state, kStateKingdomsPrompt) << c.key << c.answer;
        const std::string out = Send(node, c.answer);
        const std::string what = std::string(c.key) + " " + c.answer;
        // An answer with something to say stops at a pause so that it can be read; one without
        // goes straight back to the status.
        if (*c.said) {
            EXPECT_TRUE(Has(out, std::string(c.said) + "\n\n[Press a key]")) << what << out;
            EXPECT_EQ(node.state, kStatePause) << what;
        } else {
            EXPECT_TRUE(Has(out, "Months left today")) << what << out;
            EXPECT_EQ(node.state, kStateKingdoms) << what;
        }
        const RealmPlayerRow s = Stored(1);
        EXPECT_EQ(s.gold, c.gold) << what;
        EXPECT_EQ(s.soldiers, c.soldiers) << what;
        EXPECT_EQ(s.farms, c.farms) << what;
        EXPECT_EQ(s.tax, c.tax) << what;
    }
}

TEST_F(KingdomsScreensTest, MonthsAndExploring) {
    Node& node = Ruler(1, "Ann");
    RealmPlayerRow r = NewRealm(1, "Ann", "Avalon");
    // Fewer months left than the 50 asked for below: only 3 are played, turns falls to 0 and
    // played rises to 3.
    r.turns = 3;
    ASSERT_TRUE(SaveRealm(r));
    GoToState(node, kStateKingdomsStatus);
    Send(node, "m");
    std::string out = Send(node, "50");
    // The first and last places found are the same, so the reports of the earlier months aren't
    // shown.
    EXPECT_EQ(out.find("A month: "), out.rfind("A month: ")) << out;  // only the last report
    EXPECT_TRUE(Has(out, "born.\n(3 months passed)\n\n[Press a key]")) << out;
    r = Stored(1);
    EXPECT_EQ(r.turns, 0);
    EXPECT_EQ(r.played, 3);
    // Any key ends the pause; the status has to be back before the next command is sent.
    Send(node, " ");
    out = Send(node, "P");
    EXPECT_TRUE(Has(out, "The day's months are spent: come back tomorrow.")) << out;
    Send(node, " ");
    out = Send(node, "E");
    EXPECT_TRUE(Has(out, "\nThe day's months are spent.\n")) << out;

    // A new day: explorers for 100 gold, more land for a small realm, then the month.
    r.day = "2001-02-03";
    r.gold = 99;
    ASSERT_TRUE(SaveRealm(r));
    Send(node, " ");
    out = Send(node, "e");
    EXPECT_TRUE(Has(out, "An expedition costs 100 gold.")) << out;
    // Read again before the gold is changed, so that saving doesn't put the older copy back over
    // what the screens have stored since.
    r = Stored(1);
    r.gold = 5000;
    ASSERT_TRUE(SaveRealm(r));
    SeedRandom(5);
    // Draws the number the expedition will draw, then seeds again so that the game gets the same
    // one. This holds only while leaving the pause draws nothing and the find is the first draw
    // after it.
    const int64_t found = Random(0, 12) + 9;
    SeedRandom(5);
    Send(node, " ");
    out = Send(node, "E");
    EXPECT_TRUE(Has(
        out, "Your explorers find " + std::to_string(found) + " acres of good land.\nA month: "))
        << out;
    EXPECT_EQ(Stored(1).land, 100 + found);
    // 30 for the new day less the month the expedition took; the one refused for want of gold cost
    // no month.
    EXPECT_EQ(Stored(1).turns, 29);
    Send(node, " ");
    Send(node, "Q");
    EXPECT_EQ(node.state, kStateDoors);
}

TEST_F(KingdomsScreensTest, TheRealmsAndTheChronicle) {
    RealmPlayerRow red = NewRealm(2, "Bob", "|CL|12Red@USER@");
    // The 40 safe months are used up, so Bob's row has no "safe" at its end, while Ann's has.
    red.played = 40;
    red.wins = 3;
    red.losses = 1;
    ASSERT_TRUE(SaveRealm(red));
    RealmPlayerRow big = NewRealm(1, "Ann", "Avalon");
    // 400 acres more than a new realm at 40 each: 9215 + 16000 = 25215, which puts Ann first.
    big.land = 500;
    ASSERT_TRUE(SaveRealm(big));
    // The news is stamped with the time it is added, so the clock is fixed before the loop; it
    // shows as day/month, 04/03.
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 4, 5, 6, 0));
    for (int i = 1; i <= 20; ++i)
        AddRealmNews("line " + std::to_string(i) + " " + std::string(80, 'x'));
    AddRealmNews("|CL|12Red@USER@ threw back an attack by Avalon (Ann).");
    SetTestNowSeconds(-1);

    Node& node = Ruler(1, "Ann");
    node.cols = 40;
    GoToState(node, kStateKingdomsStatus);
    std::string out = Send(node, "K");
    EXPECT_TRUE(Has(out,
                    " 1 Avalon               Ann              500       100     25215"
                    "      0/0 safe\n"))
        << out;
    // Filled by the characters that show: the |12 takes no room.
    EXPECT_TRUE(Has(out,
                    " 2 |CLRed@USER@         Bob              100       100      9215"
                    "      3/1\n"))
        << out;
    Send(node, " ");
    out = Send(node, "N");
    // Cut to the screen's 40 columns less 13, codes and all.
    EXPECT_TRUE(Has(out, "04/03 05:06 |CLRed@USER@ threw back \n04/03 05:06 line 20 " +
                             std::string(19, 'x') + "\n"))
        << out;
    // The newest come first and 16 of the 21 lines are shown: the attack, then 20 down to 6.
    EXPECT_TRUE(Has(out, "line 6 "));
    EXPECT_FALSE(Has(out, "line 5 "));
}

}  // namespace

// Zuravirad's rules on hand-drawn sectors: prices and trades, the StarDock's ships, fights and
// hits, moves past fighters and raiders, courses and attacks.
#include "games/zuravirad_fixture.h"

namespace {

using ZuraviradRules = ZuraviradTest;

// The port's three letters stand for ore, organics and equipment in that order: S for a good it
// sells, B for one it buys. A sold good falls from 100% of its base price when out of stock to 70%
// at full stock; a bought one rises from 130% to 160% as the wanted quantity grows. Fractions are
// dropped: 45 x 130 / 100 = 58.5 gives 58.
TEST_F(ZuraviradRules, PortPrices) {
    struct Case {
        const char* port;
        int64_t good, quantity, most, price;
    } cases[] = {
        {"SBB", 0, 1500, 3000, 21},  // the example: 25 x (15 + 70) / 100
        {"SBB", 0, 3000, 3000, 17},  // full stock: 70%
        {"SBB", 0, 0, 3000, 25},     // empty: the base price
        {"BBB", 1, 0, 3000, 58},     // wants nothing more: 130% of 45
        {"BBB", 1, 3000, 3000, 72},  // wants its maximum: 160%
        {"BBS", 2, 1000, 3000, 63},  // 70 x (20 + 70) / 100
        {"SSB", 2, 1000, 3000, 98},  // 70 x (10 + 130) / 100
    };
    for (const Case& c : cases) {
        StarSectorRow s;
        s.port = c.port;
        // PortQuantity gives a reference to the good's field, so a case can pick its good by
        // number. All three maxima are set alike, so the right one is filled whichever good is
        // tested.
        PortQuantity(s, c.good) = c.quantity;
        s.maxore = s.maxorg = s.maxequ = c.most;
        EXPECT_EQ(PortPrice(s, c.good), c.price) << c.port << " " << c.good << " " << c.quantity;
    }
}

// TradeGood gets no direction: the port's letter for the good decides who buys. Either way the
// port's quantity falls, since for a bought good it counts what the port still wants: 7 organics
// sold take it from 1500 to 1493. The refused trades leave cargo, credits, turns and stock as they
// were.
TEST_F(ZuraviradRules, TradesAtAPort) {
    Sector(9, "10", "SBB", 1500, 3000);
    Node& node = Player(2, "Ann");
    struct Case {
        int64_t good, amount, turns, credits, ore, org;
        int64_t wantOre, wantOrg, wantCredits, wantTurns, portOre, portOrg;
        const char* line;
    } cases[] = {
        // An empty amount buys what fits in the free holds (20) at 21 each, in one turn.
        {0, kEmptyAmount, 250, 2000, 0, 0, 20, 0, 2000 - 420, 249, 1480, 1500,
         "You buy 20 fuel ore for 420 credits."},
        // The credits run short first: 100 / 21 = 4.
        {0, kEmptyAmount, 250, 100, 0, 0, 4, 0, 100 - 84, 249, 1496, 1500,
         "You buy 4 fuel ore for 84 credits."},
        // Selling all organics to the port that buys them: 45 x (15 + 130) / 100 = 65.
        {1, kEmptyAmount, 5, 0, 0, 7, 0, 0, 7 * 65, 4, 1500, 1493,
         "You sell 7 organics for 455 credits."},
        {1, kEmptyAmount, 5, 0, 0, 0, 0, 0, 0, 5, 1500, 1500, "You've none it wants."},
        {0, 5, 0, 2000, 0, 0, 0, 0, 2000, 0, 1500, 1500, "No turns left today."},
    };
    for (const Case& c : cases) {
        // A trade changes both stored rows, so port and trader are written anew for every case;
        // with the stock back at 1500, the prices are again 21 and 65.
        Sector(9, "10", "SBB", 1500, 3000);
        StarPlayerRow t = Trader(2, "Ann", 9);
        t.turns = c.turns;
        t.credits = c.credits;
        t.ore = c.ore;
        t.org = c.org;
        SaveTrader(t);
        Out(node);
        TradeGood(node, c.good, c.amount);
        const std::string out = Out(node);
        EXPECT_TRUE(Has(out, c.line)) << out;
        const StarPlayerRow after = Load(2);
        const StarSectorRow port = LoadS(9);
        EXPECT_EQ(after.ore, c.wantOre) << c.line;
        EXPECT_EQ(after.org, c.wantOrg) << c.line;
        EXPECT_EQ(after.credits, c.wantCredits) << c.line;
        EXPECT_EQ(after.turns, c.wantTurns) << c.line;
        EXPECT_EQ(port.ore, c.portOre) << c.line;
        EXPECT_EQ(port.org, c.portOrg) << c.line;
    }
}

TEST_F(ZuraviradRules, TheStarDockSellsUpToTheShipsMost) {
    Sector(1, "2,3,4,5");
    Node& node = Player(2, "Ann");
    StarPlayerRow t = Trader(2, "Ann", 1);
    t.credits = 500000;
    t.holds = 140;
    SaveTrader(t);
    // A request beyond the ship's room is cut down: with 140 holds, the 50 asked for become the 10
    // that reach 150, at 800 credits each. With no room left, the next request for a single hold
    // is refused.
    BuyAtStarDock(node, "holds", "50");
    EXPECT_TRUE(Has(Out(node), "Done: 10 holds for 8000 credits."));
    BuyAtStarDock(node, "holds", "1");
    EXPECT_TRUE(Has(Out(node), "That's more than you can buy, or the ship can carry."));
    BuyAtStarDock(node, "colonists", "");
    EXPECT_TRUE(Has(Out(node), "Done: 150 colonists for 3000 credits."));
    const StarPlayerRow after = Load(2);
    EXPECT_EQ(after.holds, 150);
    EXPECT_EQ(after.colonists, 150);
    EXPECT_EQ(after.credits, 500000 - 8000 - 3000);
    EXPECT_EQ(after.turns, 250);
}

TEST_F(ZuraviradRules, ShipsChangeHandsInPartExchange) {
    Node& node = Player(2, "Ann");
    // A Battlecruiser for a Heavy freighter: 45000 - 95000 / 2 pays the trader 2500.
    StarPlayerRow t = Trader(2, "Ann", 1);
    // Fighters and shields start above what the freighter carries, so the exchange must cut them
    // to 1500 and 200. Half of 95000 is 47500, so the credits go from 100 to 100 + 47500 - 45000 =
    // 2600.
    t.ship = 3;
    t.credits = 100;
    t.fighters = 5000;
    t.shields = 600;
    SaveTrader(t);
    EXPECT_TRUE(BuyShip(node, 2));
    EXPECT_TRUE(Has(Out(node), "You fly out of the StarDock in your new Heavy freighter."));
    StarPlayerRow after = Load(2);
    EXPECT_EQ(after.credits, 2600);
    EXPECT_EQ(after.fighters, 1500);
    EXPECT_EQ(after.shields, 200);
    EXPECT_FALSE(BuyShip(node, 2));
    EXPECT_FALSE(BuyShip(node, 4));

    // A full Heavy freighter for a Battlecruiser: 95000 - 22500, and cargo dropped down to 200
    // holds: the colonists first, then fuel ore, organics and equipment.
    struct Case {
        int64_t colonists, ore, org, equ;
        int64_t keepColonists, keepOre, keepOrg, keepEqu;
    } cases[] = {
        {50, 100, 100, 50, 0, 50, 100, 50},
        {150, 60, 60, 30, 50, 60, 60, 30},
        {0, 10, 40, 250, 0, 0, 0, 200},
    };
    // Every load fills 300 holds and the new ship has 200, so 100 units must go. The first case
    // loses 50 colonists and 50 fuel ore; the third has no colonists and loses 10 fuel ore, 40
    // organics and 50 equipment.
    for (const Case& c : cases) {
        t = Trader(2, "Ann", 1);
        t.ship = 2;
        t.holds = 300;
        // This is the exact price, 95000 - 45000 / 2, and leaves 0 credits: having just enough is
        // enough.
        t.credits = 72500;
        t.colonists = c.colonists;
        t.ore = c.ore;
        t.org = c.org;
        t.equ = c.equ;
        SaveTrader(t);
        EXPECT_TRUE(BuyShip(node, 3));
        after = Load(2);
        EXPECT_EQ(after.credits, 0);
        EXPECT_EQ(after.holds, 200);
        EXPECT_EQ(after.colonists, c.keepColonists);
        EXPECT_EQ(after.ore, c.keepOre);
        EXPECT_EQ(after.org, c.keepOrg);
        EXPECT_EQ(after.equ, c.keepEqu);
    }
    // BuyShip worked on the stored trader, so t still holds the last case's row and saving it
    // undoes that purchase. Ship 1 brings nothing in part exchange: the full 95000 is asked.
    t.credits = 10;
    t.ship = 1;
    SaveTrader(t);
    Out(node);
    // True doesn't mean that a ship was bought: the lack of credits was reported and the request
    // counts as dealt with. The news count below stays at the loop's 3 purchases.
    EXPECT_TRUE(BuyShip(node, 3));
    EXPECT_TRUE(Has(Out(node),
                    "A Battlecruiser costs 95000 credits after your part exchange; you have 10."));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_news WHERE text = 'Ann bought a Battlecruiser.'"),
              3);
}

TEST_F(ZuraviradRules, FightsAndHits) {
    struct Fight {
        int64_t a, d;
    } bounds[] = {{0, 5}, {5, 0}, {1, 1}, {300, 300}, {20000, 20000}};
    // StarFight lowers both counts in place, so f keeps the starting values. The checks are on a
    // fight's limits, not on its winner: an empty side means no losses, and otherwise it goes on
    // until one side is gone or 10000 fighters have fallen. 300 against 300 can't reach that
    // limit; 20000 against 20000 must.
    for (const Fight& f : bounds) {
        int64_t a = f.a, d = f.d;
        StarFight(a, d);
        EXPECT_GE(a, 0);
        EXPECT_GE(d, 0);
        if (f.a == 0 || f.d == 0) {
            EXPECT_EQ(a, f.a);
            EXPECT_EQ(d, f.d);
        } else if (f.a + f.d > 10000) {
            EXPECT_EQ(f.a + f.d - a - d, 10000);  // the steps ran out
        } else {
            EXPECT_TRUE(a == 0 || d == 0);
        }
    }
    struct Hits {
        int64_t fighters, shields, hits, lost, leftFighters, leftShields;
    } hits[] = {{100, 50, 75, 25, 75, 0},
                {100, 50, 30, 0, 100, 20},
                {10, 0, 50, 10, 0, 0},
                {10, 5, 0, 0, 10, 5}};
    // Shields take hits before fighters do, and the result counts fighters lost, not hits: 75 hits
    // on 50 shields cost 25 fighters, while 50 hits on 10 bare fighters return 10 and leave 0, not
    // a negative number.
    for (const Hits& c : hits) {
        StarPlayerRow t;
        t.fighters = c.fighters;
        t.shields = c.shields;
        EXPECT_EQ(TakeHits(t, c.hits), c.lost);
        EXPECT_EQ(t.fighters, c.leftFighters);
        EXPECT_EQ(t.shields, c.leftShields);
    }
}

TEST_F(ZuraviradRules, MovesPastFightersAndRaiders) {
    Sector(5, "12,13");
    Sector(12, "5", "", 0, 3000);
    Sector(13, "5");
    Node& node = Player(2, "Ann");
    StarPlayerRow t = Trader(2, "Ann", 5);
    EXPECT_FALSE(MoveTrader(node, t, 9));
    EXPECT_TRUE(Has(Out(node), "There's no lane from 5 to 9."));
    EXPECT_EQ(Load(2).turns, 250);

    // Driven back by 200 fighters of a stranger: half of 150 in hits, shields first.
    Trader(7, "Zed", 40);
    ExecSql("UPDATE star_sectors SET fighters = 200, fowner = 7 WHERE id = 12");
    t.fighters = 100;
    t.shields = 50;
    SaveTrader(t);
    // 100 fighters and 50 shields make 150, so 75 hits: the shields take 50 and the fighters the
    // other 25. The failed move still costs a turn, leaves the trader in 5 and destroys 12 of the
    // 200 guards.
    EXPECT_FALSE(MoveTrader(node, t, 12));
    EXPECT_TRUE(Has(Out(node), "200 fighters of ? drive you back! You lose 25 fighters."));
    StarPlayerRow after = Load(2);
    EXPECT_EQ(after.sector, 5);
    EXPECT_EQ(after.fighters, 75);
    EXPECT_EQ(after.shields, 0);
    EXPECT_EQ(after.turns, 249);
    EXPECT_EQ(LoadS(12).fighters, 188);

    // A raider beats the trader back and takes half of every cargo.
    ExecSql("INSERT INTO star_raiders(name, sector, fighters) VALUES('Kraag Mox', 13, 500)");
    t = Trader(2, "Ann", 5);
    // One fighter stands against 500. The odd amounts test the rounding: the trader keeps 51 / 2 =
    // 25 fuel ore, 9 / 2 = 4 organics and 3 / 2 = 1 colonist, and loses the odd unit.
    t.fighters = 1;
    t.ore = 51;
    t.org = 9;
    t.colonists = 3;
    SaveTrader(t);
    EXPECT_FALSE(MoveTrader(node, t, 13));
    EXPECT_TRUE(Has(Out(node), "takes half your cargo."));
    after = Load(2);
    EXPECT_EQ(after.sector, 5);
    EXPECT_EQ(after.ore, 25);
    EXPECT_EQ(after.org, 4);
    EXPECT_EQ(after.colonists, 1);
    EXPECT_EQ(after.fighters, 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_news WHERE text = 'Kraag Mox beat off Ann in "
                       "sector 13.'"),
              1);

    // A raider of 150 destroyed: a bounty of 6000, and it is reborn in 8..120.
    ExecSql("UPDATE star_raiders SET fighters = 150");
    t = Trader(2, "Ann", 5);
    t.fighters = 5000;
    SaveTrader(t);
    // The bounty works out at 40 credits for each of the raider's 150 fighters, on top of the 2000
    // that Trader restored.
    EXPECT_TRUE(MoveTrader(node, t, 13));
    EXPECT_TRUE(Has(Out(node), "The Federation pays a bounty of 6000 credits."));
    after = Load(2);
    EXPECT_EQ(after.sector, 13);
    EXPECT_EQ(after.prev, 5);
    EXPECT_EQ(after.credits, 2000 + 6000);
    EXPECT_EQ(after.kills, 1);
    // One raider was put into this test, so a count of 1 shows that a destroyed raider comes back
    // and doesn't vanish from the table.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_raiders WHERE sector BETWEEN 8 AND 120 AND "
                       "fighters BETWEEN 60 AND 180"),
              1);
    EXPECT_EQ(Var(node, "stSector"), "13");
}

TEST_F(ZuraviradRules, CorporationFightersWaveTheirMembersThroughAndOthersBreakThrough) {
    Sector(9, "10");
    Sector(10, "9");
    Node& node = Player(2, "Ann");
    StarPlayerRow zed = Trader(7, "Zed", 40);
    // Membership is read from the corp of the two trader rows; the test makes no row in
    // star_corps. Ann passes because her corp equals that of user 7, who owns the guards.
    zed.corp = "Rim Co";
    SaveTrader(zed);
    StarPlayerRow t = Trader(2, "Ann", 9);
    t.corp = "Rim Co";
    SaveTrader(t);
    ExecSql("UPDATE star_sectors SET fighters = 300, fowner = 7 WHERE id = 10");
    EXPECT_TRUE(MoveTrader(node, t, 10));
    EXPECT_TRUE(Has(Out(node), "Your corporation's fighters in 10 wave you through."));
    EXPECT_EQ(LoadS(10).fighters, 300);

    // Outside the corporation, the same 300 fighters attack her. The row goes back to sector 9
    // first, because the friendly move took the trader to 10.
    t.corp = "";
    t.fighters = 400;
    t.sector = 9;
    SaveTrader(t);
    EXPECT_TRUE(MoveTrader(node, t, 10));
    EXPECT_TRUE(Has(Out(node), "300 fighters of ? attack! You destroy them all"));
    const StarSectorRow s = LoadS(10);
    EXPECT_EQ(s.fighters, 0);
    EXPECT_EQ(s.fowner, 0);
    // The exact losses aren't fixed, so a range is checked: from 60% of the 300 guards, 180, up to
    // all 300. At least 100 of the 400 fighters are left.
    const int64_t lost = 400 - Load(2).fighters;
    EXPECT_GE(lost, 180);
    EXPECT_LE(lost, 300);
}

TEST_F(ZuraviradRules, Courses) {
    // 1-2-3-4 in a line, 1-5-4 a shorter way, 6 alone.
    Sector(1, "2,5");
    Sector(2, "1,3");
    Sector(3, "2,4");
    Sector(4, "3,5");
    Sector(5, "1,4");
    Sector(6, "");
    // The course with the fewest warps wins and names both ends: two warps by way of 5 beat three
    // by way of 2 and 3. A course to the trader's own sector is that one number; a sector without
    // lanes, or without a row, can't be reached.
    EXPECT_EQ(PlotCourse(1, 4), "1,5,4");
    EXPECT_EQ(PlotCourse(1, 3), "1,2,3");
    EXPECT_EQ(PlotCourse(4, 4), "4");
    EXPECT_EQ(PlotCourse(1, 6), "");
    EXPECT_EQ(PlotCourse(1, 200), "");
}

TEST_F(ZuraviradRules, FollowingACourseStopsAtTheFirstBlockedWarp) {
    Sector(1, "2");
    Sector(2, "1,3");
    Sector(3, "2");
    Node& node = Player(2, "Ann");
    StarPlayerRow t = Trader(2, "Ann", 1);
    // One turn pays for the warp to 2 and leaves none for 3. The first number of the course is
    // where the trader already is, so it costs no warp.
    t.turns = 1;
    SaveTrader(t);
    FollowCourse(node, "1,2,3");
    const std::string out = Out(node);
    EXPECT_TRUE(Has(out, "Warping to 2...")) << out;
    EXPECT_TRUE(Has(out, "No turns left today. Come back tomorrow.")) << out;
    EXPECT_EQ(Load(2).sector, 2);
    EXPECT_EQ(node.state, 0);  // the pause
}

TEST_F(ZuraviradRules, AttacksAndDeployments) {
    Sector(3, "4");
    Sector(20, "21");
    Node& node = Player(2, "Ann");
    Trader(2, "Ann", 3);
    Trader(7, "Zed", 3);
    AttackTrader(node, "zed");
    EXPECT_TRUE(Has(Out(node), "Not in Federation space."));
    DeployFighters(node, 5);
    EXPECT_EQ(LoadS(3).fighters, 5);  // deploying is the screens' to refuse in 1..7

    StarPlayerRow t = Trader(2, "Ann", 20);
    t.fighters = 3000;
    SaveTrader(t);
    StarPlayerRow zed = Trader(7, "Zed", 20);
    zed.credits = 4000;
    SaveTrader(zed);
    Node& zedNode = Player(7, "Zed");
    zedNode.step = kStepKey;  // at a menu, so the notice shows at once
    Out(zedNode);
    AttackTrader(node, "nobody");
    EXPECT_TRUE(Has(Out(node), "There's no trader called nobody here."));
    // The name is matched without regard to case or surrounding spaces. The winner takes a quarter
    // of the loser's credits: 4000 / 4 = 1000, which lifts Ann from 2000 to 3000.
    AttackTrader(node, " ZED ");
    std::string out = Out(node);
    EXPECT_TRUE(Has(out, "Your 3000 fighters against Zed's 20...")) << out;
    EXPECT_TRUE(Has(out, "Zed's ship is destroyed! You take 1000 credits from the wreck.")) << out;
    zed = Load(7);
    EXPECT_EQ(zed.alive, 0);
    EXPECT_EQ(zed.credits, 3000);
    EXPECT_EQ(zed.deaths, 1);
    t = Load(2);
    EXPECT_EQ(t.credits, 3000);
    EXPECT_EQ(t.kills, 1);
    EXPECT_EQ(t.turns, 249);
    EXPECT_TRUE(Has(Out(zedNode), "Ann has destroyed your ship! A new one waits at Sol tomorrow."));
    // A destroyed trader is no longer found as a target, so the same wreck can't be robbed twice.
    AttackTrader(node, "Zed");
    EXPECT_TRUE(Has(Out(node), "There's no trader called Zed here."));

    // A new date rebuilds the wreck at Sol; credits under 1000 are raised.
    SetDay(1);
    zed.credits = 300;
    SaveTrader(zed);
    // StartTraderDay changes the row it is given, so the checks read zed without loading it again.
    StartTraderDay(zed);
    EXPECT_EQ(zed.alive, 1);
    EXPECT_EQ(zed.sector, 1);
    EXPECT_EQ(zed.credits, 1000);
    EXPECT_EQ(zed.turns, 250);

    // The fight's survivors aren't a fixed number, so they are read first. Asking for 99999
    // deploys what the trader has instead of being refused.
    const int64_t have = Load(2).fighters;
    DeployFighters(node, 99999);
    EXPECT_TRUE(Has(Out(node), std::to_string(have) + " fighters now guard sector 20."));
    EXPECT_EQ(Load(2).fighters, 0);
    StarPlayerRow other = Trader(9, "Cy", 20);
    Node& cy = Player(9, "Cy");
    DeployFighters(cy, 5);
    EXPECT_TRUE(
        Has(Out(cy), "Someone else's fighters hold this sector: break through them first."));
    EXPECT_EQ(Load(9).fighters, other.fighters);
}

}  // namespace

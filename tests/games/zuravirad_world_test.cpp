// Zuravirad's world: galaxies made from a seeded source, the raiders, the game day and the
// seasons with their Hall of Fame.
#include <map>
#include <set>

#include "games/zuravirad_fixture.h"

namespace {

using ZuraviradWorld = ZuraviradTest;

// Sector numbers reached from Sol along the stored lanes.
std::set<int64_t> Reachable() {
    std::map<int64_t, std::vector<int64_t>> lanes;
    for (const SqlRow& r : QueryRows("SELECT id, warps FROM star_sectors"))
        lanes[r.Int(0)] = ParseLanes(r.Text(1));
    // A sector is marked as seen when it is first pushed, so loops in the lanes can't push it
    // twice and the search comes to an end.
    std::set<int64_t> seen{1};
    std::vector<int64_t> todo{1};
    while (!todo.empty()) {
        const int64_t c = todo.back();
        todo.pop_back();
        // A lane to a number without a row finds an empty list here but still counts as reached,
        // so the caller's check for 120 fails on stray lanes as well as on cut-off sectors.
        for (int64_t n : lanes[c])
            if (seen.insert(n).second) todo.push_back(n);
    }
    return seen;
}

TEST_F(ZuraviradWorld, EveryGalaxyIsWholeAndKeepsItsShape) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SeedRandom(seed);
        MakeGalaxy();
        UpdateRaiders();
        SCOPED_TRACE(seed);
        ASSERT_EQ(QueryInt("SELECT COUNT(*) FROM star_sectors"), 120);
        EXPECT_EQ(Reachable().size(), 120u);
        std::map<int64_t, std::vector<int64_t>> lanes;
        for (const SqlRow& r : QueryRows("SELECT id, warps FROM star_sectors"))
            lanes[r.Int(0)] = ParseLanes(r.Text(1));
        for (const auto& [id, list] : lanes) {
            EXPECT_LE(list.size(), 5u) << id;
            for (int64_t n : list) {
                // If n has no row this adds an empty list, and the search for id then fails as it
                // should. Adding to a std::map leaves the iterators of the loop around it valid.
                const auto& back = lanes[n];
                EXPECT_NE(std::find(back.begin(), back.end(), id), back.end()) << id << "-" << n;
            }
        }
        for (int64_t n = 2; n <= 5; ++n) EXPECT_TRUE(HasLane(1, n)) << n;
        EXPECT_EQ(QueryText("SELECT port FROM star_sectors WHERE id = 1"), "");
        EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_sectors WHERE planet <> '' AND id <= 7"), 0);
        const auto planets =
            QueryRows("SELECT planet FROM star_sectors WHERE planet <> '' ORDER BY id");
        EXPECT_LE(planets.size(), 15u);
        for (size_t i = 0; i < planets.size(); ++i) EXPECT_EQ(planets[i].Text(0), PlanetName(i));
        // There is no filter on port, so sectors without one must have maxima and half stocks too.
        // The halves are rounded down: a maximum of 1001 would give 500.
        EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_sectors WHERE ore <> maxore / 2 OR org <> "
                           "maxorg / 2 OR equ <> maxequ / 2 OR maxore NOT BETWEEN 1000 AND 5000 "
                           "OR maxequ NOT BETWEEN 800 AND 3800"),
                  0);
        EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_raiders WHERE sector BETWEEN 8 AND 120"), 4);
        // The news holds this single line after every seed, so a new galaxy clears what the round
        // before wrote.
        EXPECT_EQ(QueryText("SELECT group_concat(text, '|') FROM star_news"),
                  "The galaxy opens for trade. Federation space is sectors 1-7.");
        EXPECT_EQ(StatValue("star_day", ""), "2026-03-09");
        EXPECT_FALSE(InTransaction());
    }
}

TEST_F(ZuraviradWorld, SideLanesStayWithinEightSectors) {
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        SeedRandom(seed);
        std::vector<std::pair<int64_t, int64_t>> side;
        const LaneLists lanes = DrawGalaxyLanes(&side);
        // Without a side lane the loop below would check nothing and pass, so an empty list stops
        // the test.
        ASSERT_FALSE(side.empty()) << seed;
        for (const auto& [a, b] : side) {
            EXPECT_LE(std::abs(a - b), 8) << seed;
            EXPECT_NE(a, b);
        }
        for (int64_t i = 1; i <= 120; ++i) EXPECT_LE(lanes[i].size(), 5u);
    }
}

TEST_F(ZuraviradWorld, APortThatBuysEverythingIsRare) {
    std::map<std::string, int64_t> classes;
    int64_t ports = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SeedRandom(seed);
        MakeGalaxy();
        for (const SqlRow& r : QueryRows("SELECT port FROM star_sectors WHERE port <> ''")) {
            ++classes[r.Text(0)];
            ++ports;
        }
    }
    // This rules out a division by zero and makes the sample large enough for the shares: 1 in 29
    // is about 3% and 4 in 29 about 13%, so limits of 6 and 10 leave room for chance.
    ASSERT_GT(ports, 2000);
    EXPECT_EQ(classes.size(), 8u);
    // One draw in four survives: about 1 port in 29 against 4 in 29 for each other class.
    EXPECT_LT(classes["BBB"] * 100 / ports, 6) << classes["BBB"];
    EXPECT_GT(classes["SSS"] * 100 / ports, 10) << classes["SSS"];
}

TEST_F(ZuraviradWorld, RaidersNeverEnterFederationSpaceNorPassSixHundred) {
    MakeGalaxy();
    ExecSql("UPDATE star_raiders SET fighters = 590");
    for (int day = 0; day < 80; ++day) {
        UpdateRaiders();
        ASSERT_EQ(QueryInt("SELECT COUNT(*) FROM star_raiders"), 4);
        ASSERT_EQ(QueryInt("SELECT COUNT(*) FROM star_raiders WHERE sector < 8 OR sector > 120 OR "
                           "fighters > 600"),
                  0)
            << day;
    }
    EXPECT_EQ(QueryText("SELECT group_concat(name, ',') FROM (SELECT name FROM star_raiders ORDER "
                        "BY id)"),
              "Kraag Vorn,Kraag Skel,Kraag Ithra,Kraag Mox");
    // Even the weakest raider has reached 600 after 80 updates; with the daily check above, this
    // shows that they grow up to the limit and stay there.
    EXPECT_EQ(QueryInt("SELECT MIN(fighters) FROM star_raiders"), 600);
}

TEST_F(ZuraviradWorld, TheDayIsAppliedOnceADateHoweverLongTheWait) {
    RunZuraviradDay();  // the first galaxy; the day counts as applied
    ASSERT_EQ(QueryInt("SELECT COUNT(*) FROM star_sectors"), 120);
    // With the stocks emptied, a second run on the same date would show at once, as any growth
    // lifts the sum above 0.
    ExecSql("UPDATE star_sectors SET ore = 0, org = 0, equ = 0");
    ExecSql("UPDATE star_sectors SET powner = 5, pfighters = 10, colonists = 80 WHERE id = 9");
    RunZuraviradDay();
    EXPECT_EQ(QueryInt("SELECT SUM(ore) FROM star_sectors"), 0);
    // Seven days pass, yet the ports gain a single day's growth, a third of their maxima, and the
    // second call on the new date adds nothing.
    SetDay(7);
    RunZuraviradDay();
    RunZuraviradDay();
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_sectors WHERE port <> '' AND (ore <> maxore / 3 "
                       "OR org <> maxorg / 3 OR equ <> maxequ / 3)"),
              0);
    EXPECT_EQ(QueryInt("SELECT SUM(ore) FROM star_sectors WHERE port = ''"), 0);
    EXPECT_EQ(QueryInt("SELECT pcash FROM star_sectors WHERE id = 9"), 400 + 10 + 80);
    // Three amounts are checked as one number: 10 ore, 8 organics and 5 equipment give 100805. The
    // digits stay apart while the last two amounts are below 100.
    EXPECT_EQ(QueryInt("SELECT pore * 10000 + porg * 100 + pequ FROM star_sectors WHERE id = 9"),
              10 * 10000 + 8 * 100 + 5);
    EXPECT_EQ(StatValue("star_day", ""), "2026-03-16");
}

TEST_F(ZuraviradWorld, WithoutSeasonsNothingEnds) {
    EXPECT_EQ(SeasonDaysLeft(), 0);
    RunZuraviradDay();
    Trader(3, "Ann", 1);
    SetDay(400);
    RunZuraviradDay();
    StarPlayerRow kept;
    EXPECT_TRUE(LoadTrader(3, kept));
    EXPECT_EQ(SeasonNumber(), 1);
    EXPECT_EQ(StatValue("star_season_start", "0"), "0");
}

TEST_F(ZuraviradWorld, TheSeasonEndsWithTheRichestInTheHallOfFame) {
    Ini("season_days = 1\n");
    RunZuraviradDay();
    EXPECT_EQ(SeasonDaysLeft(), 1);  // the first season starts now
    const char* names[] = {"Ann", "Bob", "Cat", "Dan"};
    for (int64_t i = 0; i < 4; ++i) {
        StarPlayerRow t = Trader(i + 2, names[i], 1);
        t.credits = 1000 * (i + 1);
        t.alive = i == 3 ? 0 : 1;  // destroyed traders count too
        SaveTrader(t);
    }
    // The season is now two days old and its length is one, yet just one season ends: the number
    // goes from 1 to 2, and the new start is the present time, not the old start plus a day.
    SetStat("star_season_start", std::to_string(noon - 2 * 86400));
    RunZuraviradDay();
    const auto fame = QueryRows("SELECT season, place, name, worth FROM star_fame ORDER BY place");
    ASSERT_EQ(fame.size(), 3u);
    // Each trader has the start's 20 holds and 20 fighters, worth 12000, so the credits decide:
    // Dan 16000, Cat 15000, Bob 14000. Ann comes fourth with 13000 and gets no place.
    const int64_t danWorth = 4000 + 20 * 500 + 20 * 100;
    EXPECT_EQ(fame[0].Text(2), "Dan");
    EXPECT_EQ(fame[0].Int(3), danWorth);
    EXPECT_EQ(fame[1].Text(2), "Cat");
    EXPECT_EQ(fame[2].Text(2), "Bob");
    EXPECT_EQ(fame[2].Int(0), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_players"), 0);
    EXPECT_EQ(SeasonNumber(), 2);
    EXPECT_EQ(StatValue("star_season_start", ""), std::to_string(noon));
    const auto news = QueryRows("SELECT text FROM star_news ORDER BY id DESC");
    // The new galaxy clears the old news, so the season's result has to be written after it; that
    // is why it is the newer of the two lines.
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0].Text(0), "Season 1 is over: Dan won it, worth " + std::to_string(danWorth) +
                                   ". A new galaxy opens for season 2.");
    EXPECT_EQ(news[1].Text(0), "The galaxy opens for trade. Federation space is sectors 1-7.");
    const auto lines = CaughtLog::Lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.find("zuravirad: season 1 ended") != std::string::npos;
                           }),
              lines.end());

    // An empty season ends with the plain line and leaves the Hall of Fame as it was.
    SetStat("star_season_start", std::to_string(noon - 86400));
    RunZuraviradDay();
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM star_fame"), 3);
    EXPECT_EQ(QueryText("SELECT text FROM star_news ORDER BY id DESC LIMIT 1"), "Season 3 begins.");
    EXPECT_EQ(SeasonNumber(), 3);
}

}  // namespace

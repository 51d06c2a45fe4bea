// Zuravirad's settings and set-up, the game day, the seasons and the news log (zuravirad.h).
#include "games/zuravirad/zuravirad.h"

#include "core/database.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "games/zuravirad/zuravirad_rules.h"
#include "platform/clock.h"

// Keeps the galaxy up to date without a timer. RunZuraviradDay takes one of three paths: it makes
// the first galaxy, applies the day's update, or ends the season. The stats table decides between
// them, with star_day holding the last date applied and star_season_start the moment the countdown
// began. EndSeason records the best traders before MakeGalaxy wipes them, then moves both season
// counters on.
ZuraviradSettingsData ZuraviradSettings;

namespace {
constexpr int64_t kDaySeconds = 86400;

const char* const kPlanetNames[kMostPlanets] = {
    "Ceti Prime", "Vesper",     "New Harrogate", "Kestrel", "Ophir",
    "Tamsin",     "Gallowmoor", "Brightwater",   "Ixion",   "Penhallow",
    "Corvo",      "Saltash",    "Eridu",         "Morrow",  "Halcyon",
};
const char* const kRaiderNames[kRaiderCount] = {"Kraag Vorn", "Kraag Skel", "Kraag Ithra",
                                                "Kraag Mox"};

// The day's world update: ports restock, planets pay and produce, the raiders move.
void ApplyGameDay() {
    // The day's updates are grouped in one savepoint; if it can't be begun, none of them run.
    SqlSavepoint unit("star_day");
    if (!unit.Begun()) return;
    // Whole-number thirds: a port with a maximum of 100 gains 33 a day, so from empty it goes 33,
    // 66, 99 and then stops at 100.
    ExecSql(
        "UPDATE star_sectors SET ore = MIN(maxore, ore + maxore / 3), org = MIN(maxorg, org + "
        "maxorg / 3), equ = MIN(maxequ, equ + maxequ / 3) WHERE port <> ''");
    // An owned planet with 50 fighters and 200 colonists earns 400 + 50 + 200 = 650. Unlike the
    // goods, the cash has no ceiling.
    ExecSql(
        "UPDATE star_sectors SET pcash = pcash + 400 + pfighters + colonists WHERE powner <> 0");
    // Production depends on colonists, not on an owner. The divisions round down: 100 colonists
    // make 12 ore, 10 organics and 6 equipment, and fewer than 8 make nothing.
    ExecSql(
        "UPDATE star_sectors SET pore = MIN(20000, pore + colonists / 8), porg = MIN(20000, porg "
        "+ colonists / 10), pequ = MIN(20000, pequ + colonists / 15) WHERE colonists > 0");
    UpdateRaiders();
    unit.Commit();
}
}  // namespace

void SetUpZuraviradTables() {
    // Back to the defaults first, so a missing file or section gives an endless game even when
    // this runs a second time.
    ZuraviradSettings = ZuraviradSettingsData{};
    if (OpenIni(BoardSettings.iniPath)) {
        if (SelectIniSection("zuravirad")) ZuraviradSettings.seasonDays = IniInt("season_days", 0);
        CloseIni();
    }
    ExecSql(
        "CREATE TABLE IF NOT EXISTS star_fame (season INTEGER, place INTEGER, name TEXT, worth "
        "INTEGER, ended INTEGER)");
    // The corporations list sums its members by name.
    ExecSql("CREATE INDEX IF NOT EXISTS star_players_corp ON star_players(corp)");
}

std::string ZuraviradToday() {
    return LogDateText(NowSeconds());
}

void AddStarNews(const std::string& text) {
    ExecSql("INSERT INTO star_news(at, text) VALUES(:now, :t)",
            {{":now", NowSeconds()}, {":t", text}});
}

const char* PlanetName(int64_t index) {
    return index >= 0 && index < kMostPlanets ? kPlanetNames[index] : "";
}

std::string RaiderName(int64_t number) {
    // Numbers start at 1 and the array at 0. A number outside 1..4 still gets a usable name, such
    // as "Kraag 7".
    return number >= 1 && number <= kRaiderCount ? kRaiderNames[number - 1]
                                                 : "Kraag " + std::to_string(number);
}

int64_t SeasonNumber() {
    return LeadingInteger(StatValue("star_season", "1"));
}

int64_t SeasonDaysLeft() {
    // An endless game also answers 0, so check seasonDays before taking 0 to mean that the season
    // is over.
    if (ZuraviradSettings.seasonDays <= 0) return 0;
    const int64_t now = NowSeconds();
    int64_t start = LeadingInteger(StatValue("star_season_start", "0"));
    // No start is stored yet: the countdown begins at this first question.
    if (start == 0) {
        start = now;
        SetStat("star_season_start", std::to_string(start));
    }
    // Only full days count: in a 30-day season, 29 and a half days in leaves 1. The result goes
    // below 0 when nobody enters for a while after the end.
    return ZuraviradSettings.seasonDays - (now - start) / kDaySeconds;
}

void RunZuraviradDay() {
    // Tested before the season, so an empty galaxy is filled without any season being closed.
    if (QueryInt("SELECT COUNT(*) FROM star_sectors") == 0) {
        MakeGalaxy();
        UpdateRaiders();
        return;
    }
    // The order matters: SeasonDaysLeft may store a start time, and an endless game must not reach
    // it.
    if (ZuraviradSettings.seasonDays <= 0 || SeasonDaysLeft() > 0) {
        const std::string today = ZuraviradToday();
        // Only a change of date is tested, so a week without callers brings one update, not seven.
        if (StatValue("star_day", "") != today) {
            SetStat("star_day", today);
            ApplyGameDay();
        }
        return;
    }
    EndSeason();
}

void EndSeason() {
    const int64_t season = SeasonNumber();
    const int64_t now = NowSeconds();
    // Read before MakeGalaxy, which wipes the traders. With fewer than three traders there are
    // fewer rows, and with none place stays 0.
    const auto top = QueryRows("SELECT * FROM star_players ORDER BY " +
                               std::string(kTraderWorthSql) + " DESC LIMIT 3");
    std::string winner;
    int64_t winnerWorth = 0;
    int64_t place = 0;
    for (const SqlRow& row : top) {
        const StarPlayerRow trader = TraderFromRow(row);
        const int64_t worth = TraderWorth(trader);
        ++place;
        if (place == 1) {
            winner = trader.name;
            winnerWorth = worth;
        }
        ExecSql(
            "INSERT INTO star_fame(season, place, name, worth, ended) VALUES(:s, :p, :n, :w, "
            ":now)",
            {{":s", season}, {":p", place}, {":n", trader.name}, {":w", worth}, {":now", now}});
    }
    MakeGalaxy();
    UpdateRaiders();
    SetStat("star_season", std::to_string(season + 1));
    // Without a fresh start time the next entry would find the new season already over and end it
    // too.
    SetStat("star_season_start", std::to_string(now));
    // The news is written after the wipe, so it belongs to the new galaxy. A season nobody played
    // has no winner to name.
    if (place > 0) {
        AddStarNews("Season " + std::to_string(season) + " is over: " + winner + " won it, worth " +
                    std::to_string(winnerWorth) + ". A new galaxy opens for season " +
                    std::to_string(season + 1) + ".");
    } else {
        AddStarNews("Season " + std::to_string(season + 1) + " begins.");
    }
    LogLine("zuravirad: season " + std::to_string(season) + " ended");
}

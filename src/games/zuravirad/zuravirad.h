// Zuravirad, the shared space-trading galaxy of the games menu: its settings and tables, the
// making of a galaxy, the raiders, the game day brought up to date at each entry, the seasons
// with their Hall of Fame, and the game's news log. State lives in the star_* tables and the
// stats keys star_day, star_season and star_season_start; nothing is held in memory between
// screens. Main thread only; every draw comes from Random (core/random.h).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Sectors 1..kSectorCount; 1..kFederationLast is Federation space (no fights, no raiders, no
// planets); sector 1 is Sol.
constexpr int64_t kSectorCount = 120;
constexpr int64_t kFederationLast = 7;
constexpr int64_t kRaiderCount = 4;
constexpr int64_t kRaiderMostFighters = 600;
constexpr int64_t kMostPlanets = 15;

// [zuravirad] season_days: a season's length in days; 0 or less plays one endless game.
struct ZuraviradSettingsData {
    int64_t seasonDays = 0;
};
extern ZuraviradSettingsData ZuraviradSettings;

// Reads [zuravirad] and makes star_fame. Never stops start-up.
void SetUpZuraviradTables();
// Today's local date as yyyy-mm-dd.
std::string ZuraviradToday();
// One news line (plain text) at the current time.
void AddStarNews(const std::string& text);
// The planet names in the order galaxies take them, and the raiders' names by number 1..4.
const char* PlanetName(int64_t index);
std::string RaiderName(int64_t number);

// A new galaxy's lanes, one list a sector in the order they were made (index 0 unused): the
// spine through every sector from Sol, Sol's ring to 2..5, and up to two side lanes a sector
// within eight numbers, never past five lanes a sector. sideLanes, when given, gets those last.
using LaneLists = std::vector<std::vector<int64_t>>;
LaneLists DrawGalaxyLanes(std::vector<std::pair<int64_t, int64_t>>* sideLanes);
// Wipes the game (star_fame stays) and makes a new galaxy.
void MakeGalaxy();
// Tops the raiders up to four and walks each one; they grow by the database's random().
void UpdateRaiders();
// A sector for a raider: 8..120.
int64_t RandomRaiderSector();
// Brings the world up to today: a first galaxy, one day's restock, pay and production and
// the raiders' walk, or the season's end.
void RunZuraviradDay();
int64_t SeasonDaysLeft();
int64_t SeasonNumber();
// The top three to star_fame, a new galaxy, the next season's counters and news.
void EndSeason();

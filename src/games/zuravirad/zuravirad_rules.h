// Zuravirad's rules: the trader and sector records, goods and prices, the StarDock and ships,
// planets, corporations, movement along the lanes and every fight. The operations that take
// a node load the caller's trader (and sector), print their own lines and save the rows at
// once; nothing is kept between calls. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/node.h"

// A star_players row, fields in column order.
struct StarPlayerRow {
    int64_t user = 0;
    std::string name;
    int64_t sector = 0, credits = 0, holds = 0, ore = 0, org = 0, equ = 0, fighters = 0;
    int64_t turns = 0;
    std::string day;
    int64_t alive = 1, kills = 0, deaths = 0, lastplay = 0, prev = 0;
    int64_t shields = 0, ship = 1, colonists = 0;
    std::string corp;
};

// A star_sectors row, fields in column order.
struct StarSectorRow {
    int64_t id = 0;
    std::string warps, port;
    int64_t ore = 0, org = 0, equ = 0, maxore = 0, maxorg = 0, maxequ = 0;
    std::string planet;
    int64_t powner = 0, pcash = 0, pfighters = 0, fighters = 0, fowner = 0;
    int64_t colonists = 0, pore = 0, porg = 0, pequ = 0;
};

constexpr int64_t kStartTurns = 250;
constexpr int64_t kStartCredits = 2000;
constexpr int64_t kStartHolds = 20;
constexpr int64_t kStartFighters = 20;
constexpr int64_t kRebuiltCredits = 1000;
constexpr int64_t kHoldPrice = 800, kFighterPrice = 100, kShieldPrice = 50, kColonistPrice = 20;
constexpr int64_t kEmptyAmount = 99999;

// A trader's worth as the ranking queries write it.
inline constexpr const char* kTraderWorthSql =
    "(credits + holds * 500 + fighters * 100 + ore * 25 + org * 45 + equ * 70 + shields * 50 + "
    "colonists * 20 + (ship = 2) * 45000 + (ship = 3) * 95000)";

StarPlayerRow TraderFromRow(const SqlRow& row);
bool LoadTrader(int64_t userId, StarPlayerRow& out);
void SaveTrader(StarPlayerRow& row);
bool LoadSector(int64_t id, StarSectorRow& out);
void SaveSector(const StarSectorRow& row);
// The sector's lanes in their stored order (none for a missing sector).
std::vector<int64_t> SectorLanes(int64_t sector);
// A warps text ("2,9,14") as its sector numbers.
std::vector<int64_t> ParseLanes(const std::string& warps);
// The caller's first trader in this galaxy, at Sol.
void MakeTrader(Node& node);
// A new date: 250 turns, and a destroyed ship rebuilt at Sol.
void StartTraderDay(StarPlayerRow& row);
int64_t CargoUsed(const StarPlayerRow& row);
int64_t TraderWorth(const StarPlayerRow& row);
bool SameCorporation(int64_t a, int64_t b);

// Goods 0 fuel ore, 1 organics, 2 equipment.
const char* GoodName(int64_t good);
int64_t GoodBasePrice(int64_t good);
// Whether the port buys the good (its class letter is not "S").
bool PortBuys(const StarSectorRow& sector, int64_t good);
int64_t& PortQuantity(StarSectorRow& sector, int64_t good);
int64_t PortQuantity(const StarSectorRow& sector, int64_t good);
int64_t PortMaximum(const StarSectorRow& sector, int64_t good);
int64_t& CargoQuantity(StarPlayerRow& row, int64_t good);
// Ship classes 1..3 (others count as 1); columns 0 price, 1 holds, 2 fighters, 3 shields.
int64_t ShipSpec(int64_t shipClass, int64_t column);
const char* ShipName(int64_t shipClass);

int64_t PortPrice(const StarSectorRow& sector, int64_t good);
// One trade at the caller's port: the amount capped by what there is (99999: as many).
void TradeGood(Node& node, int64_t good, int64_t amount);
// what: "holds", "fighters", "shields" or "colonists"; typed is the caller's answer.
void BuyAtStarDock(Node& node, const std::string& what, const std::string& typed);
// False (nothing done) for a class outside 1..3 or the one the trader flies.
bool BuyShip(Node& node, int64_t shipClass);

void LandOnPlanet(Node& node);
void HandlePlanetAction(Node& node, const std::string& key);

// Step 1 takes the name, step 2 the password; both end at a prompt or a pause of their own.
void FoundCorporation(Node& node, const std::string& answer, int step);
void JoinCorporation(Node& node, const std::string& answer, int step);
void LeaveCorporation(Node& node);

bool HasLane(int64_t from, int64_t to);
// Both sides changed in place; the acting side loses a step 48 times in 100.
void StarFight(int64_t& attacker, int64_t& defender);
// Shields first, then fighters; the fighters lost.
int64_t TakeHits(StarPlayerRow& row, int64_t hits);
bool MoveTrader(Node& node, StarPlayerRow& row, int64_t destination);
void NotifySector(int64_t sector, const std::string& text, int64_t exceptUser);
std::string PlotCourse(int64_t from, int64_t to);
void FollowCourse(Node& node, const std::string& path);
void DeployFighters(Node& node, int64_t count);
void AttackTrader(Node& node, const std::string& name);

// Zuravirad's records and tables: traders and sectors loaded and saved, a new trader and the
// trader's day, worth, corporations compared, the goods and the ship classes.
#include "core/text.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_rules.h"
#include "platform/clock.h"

namespace {
// One ship class. ShipSpec reads spec by column number and callers pass those numbers directly, so
// the order of the four values must not change.
struct ShipClassRow {
    const char* name;
    int64_t spec[4];  // price, most holds, most fighters, most shields
};
// Class numbers start at 1, so class 1 is row 0. A new class also needs the limits in ShipRow and
// BuyShip raised, and the StarDock's list and question extended.
const ShipClassRow kShipClass[3] = {
    {"Merchant cruiser", {0, 150, 2500, 100}},
    {"Heavy freighter", {45000, 300, 1500, 200}},
    {"Battlecruiser", {95000, 200, 8000, 600}},
};
// A good's number is its place here, in the base prices and in a sector's port string: 0 ore, 1
// organics, 2 equipment.
const char* const kGoodNames[3] = {"Fuel ore", "Organics", "Equipment"};
const int64_t kGoodBasePrices[3] = {25, 45, 70};

// Any number outside 0 to 2 counts as ore, which keeps the table lookups in range. PortQuantity,
// PortMaximum and CargoQuantity fall back to ore in the same way.
int64_t GoodIndex(int64_t good) {
    return good >= 0 && good <= 2 ? good : 0;
}

// An unknown class, such as 0, reads as class 1, matching the correction SaveTrader makes.
const ShipClassRow& ShipRow(int64_t shipClass) {
    return kShipClass[shipClass >= 1 && shipClass <= 3 ? shipClass - 1 : 0];
}

// Reads columns by name, so their order in the table doesn't matter to the SELECT * in LoadSector.
StarSectorRow SectorFromRow(const SqlRow& r) {
    StarSectorRow s;
    s.id = r.Int("id");
    s.warps = r.Text("warps");
    s.port = r.Text("port");
    s.ore = r.Int("ore");
    s.org = r.Int("org");
    s.equ = r.Int("equ");
    s.maxore = r.Int("maxore");
    s.maxorg = r.Int("maxorg");
    s.maxequ = r.Int("maxequ");
    s.planet = r.Text("planet");
    s.powner = r.Int("powner");
    s.pcash = r.Int("pcash");
    s.pfighters = r.Int("pfighters");
    s.fighters = r.Int("fighters");
    s.fowner = r.Int("fowner");
    s.colonists = r.Int("colonists");
    s.pore = r.Int("pore");
    s.porg = r.Int("porg");
    s.pequ = r.Int("pequ");
    return s;
}
}  // namespace

StarPlayerRow TraderFromRow(const SqlRow& r) {
    StarPlayerRow t;
    t.user = r.Int("user");
    t.name = r.Text("name");
    t.sector = r.Int("sector");
    t.credits = r.Int("credits");
    t.holds = r.Int("holds");
    t.ore = r.Int("ore");
    t.org = r.Int("org");
    t.equ = r.Int("equ");
    t.fighters = r.Int("fighters");
    t.turns = r.Int("turns");
    t.day = r.Text("day");
    t.alive = r.Int("alive");
    t.kills = r.Int("kills");
    t.deaths = r.Int("deaths");
    t.lastplay = r.Int("lastplay");
    t.prev = r.Int("prev");
    t.shields = r.Int("shields");
    t.ship = r.Int("ship");
    t.colonists = r.Int("colonists");
    t.corp = r.Text("corp");
    return t;
}

// Returns false and leaves out untouched when the user has no trader, so callers must test the
// result before using the row.
bool LoadTrader(int64_t userId, StarPlayerRow& out) {
    const auto row = QueryRow("SELECT * FROM star_players WHERE user = :u", {{":u", userId}});
    if (!row) return false;
    out = TraderFromRow(*row);
    return true;
}

// Writes the whole row, new or existing. REPLACE puts a fresh row in place of the old one, so a
// column missing from this list would lose its value: a new field belongs both here and in
// TraderFromRow. The last-play time is always the present moment, not t.lastplay.
void SaveTrader(StarPlayerRow& t) {
    if (t.ship < 1) t.ship = 1;
    ExecSql(
        "INSERT OR REPLACE INTO star_players(user, name, sector, credits, holds, ore, org, equ, "
        "fighters, turns, day, alive, kills, deaths, lastplay, prev, shields, ship, colonists, "
        "corp) VALUES(:u, :n, :s, :c, :h, :o, :g, :e, :f, :t, :d, :a, :k, :x, :lp, :pv, :sh, "
        ":ty, :col, :co)",
        {{":u", t.user},     {":n", t.name},   {":s", t.sector},      {":c", t.credits},
         {":h", t.holds},    {":o", t.ore},    {":g", t.org},         {":e", t.equ},
         {":f", t.fighters}, {":t", t.turns},  {":d", t.day},         {":a", t.alive},
         {":k", t.kills},    {":x", t.deaths}, {":lp", NowSeconds()}, {":pv", t.prev},
         {":sh", t.shields}, {":ty", t.ship},  {":col", t.colonists}, {":co", t.corp}});
}

bool LoadSector(int64_t id, StarSectorRow& out) {
    const auto row = QueryRow("SELECT * FROM star_sectors WHERE id = :id", {{":id", id}});
    if (!row) return false;
    out = SectorFromRow(*row);
    return true;
}

// Updates an existing sector and inserts nothing. The lanes, port class, port maximums and planet
// name are not written, so changing them in the struct has no lasting effect.
void SaveSector(const StarSectorRow& s) {
    ExecSql(
        "UPDATE star_sectors SET ore = :ore, org = :org, equ = :equ, powner = :pw, pcash = :pc, "
        "pfighters = :pf, fighters = :f, fowner = :fo, colonists = :col, pore = :po, porg = :pg, "
        "pequ = :pe WHERE id = :id",
        {{":ore", s.ore},
         {":org", s.org},
         {":equ", s.equ},
         {":pw", s.powner},
         {":pc", s.pcash},
         {":pf", s.pfighters},
         {":f", s.fighters},
         {":fo", s.fowner},
         {":col", s.colonists},
         {":po", s.pore},
         {":pg", s.porg},
         {":pe", s.pequ},
         {":id", s.id}});
}

std::vector<int64_t> SectorLanes(int64_t sector) {
    return ParseLanes(
        QueryText("SELECT warps FROM star_sectors WHERE id = :id", {{":id", sector}}));
}

// Splits a comma-separated list into sector numbers: "2,7,15" gives 2, 7 and 15. An empty string
// gives no lanes, and a trailing comma adds none, because the loop ends once the position reaches
// the end.
std::vector<int64_t> ParseLanes(const std::string& warps) {
    std::vector<int64_t> lanes;
    size_t at = 0;
    while (at < warps.size()) {
        size_t comma = warps.find(',', at);
        if (comma == std::string::npos) comma = warps.size();
        lanes.push_back(LeadingInteger(warps.substr(at, comma - at)));
        at = comma + 1;
    }
    return lanes;
}

void MakeTrader(Node& node) {
    StarPlayerRow t;
    t.user = node.userId;
    t.name = node.handle;
    t.sector = 1;
    t.credits = kStartCredits;
    t.holds = kStartHolds;
    t.fighters = kStartFighters;
    // Set before StartTraderDay, which would otherwise take the trader for a destroyed one and
    // give the rebuilding terms. That call also supplies the day and the first turns.
    t.alive = 1;
    t.ship = 1;
    StartTraderDay(t);
    SaveTrader(t);
    AddStarNews(node.handle + " bought a ship and joined the traders.");
}

// Gives the day's turns once per date, and rebuilds a trader whose ship was destroyed. It changes
// just the struct, so the caller must save it.
void StartTraderDay(StarPlayerRow& t) {
    const std::string today = ZuraviradToday();
    if (t.day == today) return;
    t.day = today;
    // Set, not added, so turns left from an earlier day don't carry over.
    t.turns = kStartTurns;
    if (t.alive != 0) return;
    t.alive = 1;
    t.sector = 1;
    t.holds = kStartHolds;
    t.fighters = kStartFighters;
    t.ore = t.org = t.equ = t.colonists = t.shields = 0;
    t.ship = 1;
    // A floor, not a grant: a rebuilt trader with more credits than this keeps them.
    if (t.credits < kRebuiltCredits) t.credits = kRebuiltCredits;
}

// Each unit of a good and each colonist takes one hold. Free space elsewhere is t.holds minus this
// sum.
int64_t CargoUsed(const StarPlayerRow& t) {
    return t.ore + t.org + t.equ + t.colonists;
}

// Goods count at their base prices, written out here as 25, 45 and 70, so a change to
// kGoodBasePrices must be repeated. The ship counts at full list price: a Battlecruiser adds
// 95000, a Merchant cruiser nothing.
int64_t TraderWorth(const StarPlayerRow& t) {
    return t.credits + t.holds * 500 + t.fighters * 100 + t.ore * 25 + t.org * 45 + t.equ * 70 +
           t.shields * 50 + t.colonists * 20 + ShipSpec(t.ship, 0);
}

// A trader always matches themselves, even without a corporation. The test for an empty name in
// the query stops two traders who have none from passing as partners.
bool SameCorporation(int64_t a, int64_t b) {
    if (a == b) return true;
    return QueryInt(
               "SELECT COUNT(*) FROM star_players x JOIN star_players y ON x.corp = y.corp WHERE "
               "x.corp <> '' AND x.user = :a AND y.user = :b",
               {{":a", a}, {":b", b}}) > 0;
}

const char* GoodName(int64_t good) {
    return kGoodNames[GoodIndex(good)];
}

int64_t GoodBasePrice(int64_t good) {
    return kGoodBasePrices[GoodIndex(good)];
}

// The port string has one letter per good: "SBB" sells ore and buys the other two. Whatever isn't
// 'S', a missing letter included, counts as buying, so callers check first that there is a port.
bool PortBuys(const StarSectorRow& sector, int64_t good) {
    const size_t at = static_cast<size_t>(GoodIndex(good));
    return at >= sector.port.size() || sector.port[at] != 'S';
}

// Returns a reference so that TradeGood can change the stock in place; the const overload below
// returns a plain value for display and pricing.
int64_t& PortQuantity(StarSectorRow& s, int64_t good) {
    return good == 1 ? s.org : good == 2 ? s.equ : s.ore;
}

int64_t PortQuantity(const StarSectorRow& s, int64_t good) {
    return good == 1 ? s.org : good == 2 ? s.equ : s.ore;
}

int64_t PortMaximum(const StarSectorRow& s, int64_t good) {
    return good == 1 ? s.maxorg : good == 2 ? s.maxequ : s.maxore;
}

int64_t& CargoQuantity(StarPlayerRow& t, int64_t good) {
    return good == 1 ? t.org : good == 2 ? t.equ : t.ore;
}

// Columns are 0 price, 1 most holds, 2 most fighters and 3 most shields; any other gives 0.
int64_t ShipSpec(int64_t shipClass, int64_t column) {
    return column >= 0 && column <= 3 ? ShipRow(shipClass).spec[column] : 0;
}

const char* ShipName(int64_t shipClass) {
    return ShipRow(shipClass).name;
}

// The price moves with the port's quantity. While that lies between 0 and the maximum, a selling
// port asks 70 to 100 percent of base and a buying one pays 130 to 160, so carrying goods from one
// to the other earns a profit.
int64_t PortPrice(const StarSectorRow& sector, int64_t good) {
    const int64_t q = PortQuantity(sector, good);
    const int64_t m = PortMaximum(sector, good);
    const int64_t b = GoodBasePrice(good);
    if (m <= 0) return b;  // no maximum: the base price, rather than a division by zero
    // Equipment at 500 of 1000 gives 30 * 500 / 1000 = 15, then 70 * 145 / 100 = 101 after
    // rounding down. Each sale lowers q, and the price with it.
    if (PortBuys(sector, good)) return b * (30 * q / m + 130) / 100;
    // The emptier the port, the dearer: equipment at 250 of 1000 gives 30 * 750 / 1000 = 22, then
    // 70 * 92 / 100 = 64. Multiplying before dividing matters, as q / m alone would round down to
    // 0.
    return b * (30 * (m - q) / m + 70) / 100;
}

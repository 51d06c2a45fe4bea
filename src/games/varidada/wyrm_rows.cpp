// The warrior's row and its game days, the daily happenings, the item and monster tables, who
// is awake in the village and who can be attacked, and gold sums that stop at the limits.
#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "core/database.h"
#include "core/utf8.h"
#include "games/varidada/varidada.h"
#include "platform/clock.h"
#include "terminal/output.h"

namespace {
// One step of gear. Weapon and armour of the same step share power and price, so a change to
// either number affects both shops.
struct WyrmItem {
    const char* weapon;
    const char* armour;
    int64_t power;
    int64_t price;
};
// The position in this table is what a warrior's row stores as weapon or armour. Moving or
// inserting an entry would change what existing warriors own, and a new length also needs the
// limits in ItemIndex and the shop changed.
constexpr std::array<WyrmItem, 12> kItems{{
    {"Bare hands", "Rags", 0, 0},
    {"Stick", "Leather jerkin", 4, 100},
    {"Dagger", "Padded coat", 8, 400},
    {"Short sword", "Ring mail", 13, 1000},
    {"Long sword", "Scale mail", 19, 2500},
    {"Battle axe", "Chain mail", 26, 6000},
    {"Morning star", "Banded mail", 34, 12000},
    {"Broadsword", "Plate mail", 43, 25000},
    {"Elven blade", "Elven mail", 53, 50000},
    {"Rune sword", "Rune plate", 64, 90000},
    {"Flame brand", "Dragon scale", 76, 150000},
    {"Wyrmslayer", "Wyrmguard", 90, 250000},
}};

// Four names for each of twelve levels, weakest level first. WyrmMonsterName works out the
// position from that layout, so each level must keep exactly four entries.
constexpr std::array<const char*, 48> kMonsterNames{
    "Bog rat",
    "Lost goblin",
    "Angry goose",
    "Mud slime",
    "Wild boar",
    "Hedge troll",
    "Bandit",
    "Grey wolf",
    "Barrow wight",
    "Giant spider",
    "Highwayman",
    "Marsh hag",
    "Ogre",
    "Stone golem",
    "Werewolf",
    "Dark ranger",
    "Cave bear",
    "Ghoul pack",
    "Hill giant",
    "Basilisk",
    "Wraith",
    "Minotaur",
    "Witch of the Fen",
    "Manticore",
    "Troll chieftain",
    "Wyvern",
    "Ice giant",
    "Lich",
    "Fire drake",
    "Death knight",
    "Chimera",
    "Vampire lord",
    "Storm giant",
    "Hydra",
    "Demon of the Pit",
    "Shadow dragon",
    "Elder lich",
    "Titan",
    "Kraken",
    "Night hag queen",
    "Cinder Balrash",
    "Ancient vampire",
    "Phoenix",
    "Golden dragon",
    "Herald of the Wyrm",
    "Wyrmspawn",
    "Void beast",
    "The Black Knight",
};

// Forces an index into the table, so a bad number in a stored row reads the first or last item
// instead of memory outside the array.
size_t ItemIndex(int64_t index) {
    return static_cast<size_t>(std::clamp<int64_t>(index, 0, 11));
}
}  // namespace

// Fills the row from the database. When the user has no warrior it returns false and leaves the
// row untouched, so callers must check the result before using it.
bool LoadWyrmPlayer(int64_t userId, WyrmPlayerRow& row) {
    const auto r = QueryRow("SELECT * FROM wyrm_players WHERE user = :u", {{":u", userId}});
    if (!r) return false;
    row.user = r->Int("user");
    row.name = r->Text("name");
    row.level = r->Int("level");
    row.xp = r->Int("xp");
    row.hp = r->Int("hp");
    row.maxhp = r->Int("maxhp");
    row.str = r->Int("str");
    row.def = r->Int("def");
    row.gold = r->Int("gold");
    row.bank = r->Int("bank");
    row.weapon = r->Int("weapon");
    row.armour = r->Int("armour");
    row.fights = r->Int("fights");
    row.pfights = r->Int("pfights");
    row.day = r->Text("day");
    row.alive = r->Int("alive");
    row.atinn = r->Int("atinn");
    row.kills = r->Int("kills");
    row.wins = r->Int("wins");
    row.lastplay = r->Int("lastplay");
    row.charm = r->Int("charm");
    row.flirted = r->Text("flirted");
    return true;
}

// Builds the starting warrior in memory only; the caller has to save it. The assignment first
// drops all earlier values, so anything worth keeping must be copied out beforehand, as SlayWyrm
// does.
void NewWyrmPlayer(const Node& node, WyrmPlayerRow& row) {
    row = WyrmPlayerRow{};
    row.user = node.userId;
    row.name = node.handle;
    row.level = 1;
    row.hp = 20;
    row.maxhp = 20;
    row.str = 12;
    row.def = 5;
    row.gold = 50;
    row.alive = 1;
}

// On the first call of a new date it refills the fights, revives and heals, and returns true.
// Later calls that day return false and change nothing. The caller decides whether to save, and
// WyrmAsleepInFields deliberately doesn't.
bool StartWyrmDay(WyrmPlayerRow& row) {
    const std::string today = WyrmToday();
    if (row.day == today) return false;
    row.day = today;
    row.fights = kWyrmDayFights;
    row.pfights = kWyrmDayPlayerFights;
    row.alive = 1;
    row.hp = row.maxhp;
    return true;
}

// Writes the whole row, replacing the one stored. A copy loaded long ago would undo newer changes
// and bring a deleted warrior back, so another user's row should be loaded just before it is
// changed, as Win and Die do. The last play time is always the current time, not row.lastplay,
// even when a victim's row is saved.
void SaveWyrmPlayer(const WyrmPlayerRow& row) {
    ExecSql(
        "INSERT OR REPLACE INTO wyrm_players(user, name, level, xp, hp, maxhp, str, def, gold, "
        "bank, weapon, armour, fights, pfights, day, alive, atinn, kills, wins, lastplay, charm, "
        "flirted) VALUES(:u, :name, :level, :xp, :hp, :maxhp, :str, :def, :gold, :bank, :weapon, "
        ":armour, :fights, :pfights, :day, :alive, :atinn, :kills, :wins, :lastplay, :charm, "
        ":flirted)",
        {{":u", row.user},        {":name", row.name},
         {":level", row.level},   {":xp", row.xp},
         {":hp", row.hp},         {":maxhp", row.maxhp},
         {":str", row.str},       {":def", row.def},
         {":gold", row.gold},     {":bank", row.bank},
         {":weapon", row.weapon}, {":armour", row.armour},
         {":fights", row.fights}, {":pfights", row.pfights},
         {":day", row.day},       {":alive", row.alive},
         {":atinn", row.atinn},   {":kills", row.kills},
         {":wins", row.wins},     {":lastplay", NowSeconds()},
         {":charm", row.charm},   {":flirted", row.flirted}});
}

// The local date as year-month-day, so the game day turns at local midnight. It is stored in day
// and flirted and compared as text, so a new format would make each stored date look like another
// day.
std::string WyrmToday() {
    const LocalTime t = SplitLocalSeconds(NowSeconds());
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    return text;
}

void AddWyrmNews(const std::string& text) {
    ExecSql("INSERT INTO wyrm_news(at, text) VALUES(:at, :t)",
            {{":at", NowSeconds()}, {":t", text}});
    // Trims the list on each insert. With 500 as the newest id, ids below 300 go and 300 to 500
    // stay.
    ExecSql("DELETE FROM wyrm_news WHERE id < (SELECT MAX(id) - 200 FROM wyrm_news)");
}

// Prints up to count items, newest first, each with its local time but no date.
void ShowWyrmNews(Node& node, int64_t count) {
    const auto rows =
        QueryRows("SELECT at, text FROM wyrm_news ORDER BY id DESC LIMIT :n", {{":n", count}});
    SendNewLine(node);
    if (rows.empty()) {
        PrintLine(node, "|08  It has been a quiet day.");
        return;
    }
    for (const SqlRow& r : rows) {
        const LocalTime t = SplitLocalSeconds(r.Int(0));
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02d:%02d ", t.hour, t.minute);
        // The colour codes in a line are characters in the string but take no room on the screen,
        // so the cut is made somewhat beyond the screen width.
        PrintLine(node, FirstChars("|08" + std::string(clock) + "|07" + r.Text(1), node.cols + 20));
    }
}

int64_t WyrmItemPrice(int64_t index) {
    return kItems[ItemIndex(index)].price;
}

int64_t WyrmItemPower(int64_t index) {
    return kItems[ItemIndex(index)].power;
}

std::string WyrmItemName(bool armour, int64_t index) {
    const WyrmItem& item = kItems[ItemIndex(index)];
    return armour ? item.armour : item.weapon;
}

// Level 3 with variant 2 gives (3 - 1) * 4 + 2 = 10, the Highwayman. Both inputs are clamped, so
// the position stays within 0 to 47.
std::string WyrmMonsterName(int64_t level, int64_t variant) {
    const int64_t i =
        (std::clamp<int64_t>(level, 1, 12) - 1) * 4 + std::clamp<int64_t>(variant, 0, 3);
    return kMonsterNames[static_cast<size_t>(i)];
}

// The total experience needed to leave level n, not the extra since the last level: 50 for level
// 1, 400 for level 2, 1350 for level 3.
int64_t WyrmXpForLevel(int64_t n) {
    return 50 * n * n * n;
}

// Finds the node on which a user is inside this game, or 0. Being logged in isn't enough: wyIn
// must be set on that node. User 0 is turned away first, so it can't match a node that has no
// user.
int64_t WyrmNodeOfUser(int64_t userId) {
    if (userId == 0) return 0;
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        const Node& node = Nodes[i];
        if (node.inUse && node.userId == userId && !Var(node, "wyIn").empty()) return i;
    }
    return 0;
}

// A warrior can be attacked when they exist, aren't in the game on any node, have no room at the
// inn and are alive. StartWyrmDay works on the local copy only, so someone killed on an earlier
// date counts as alive again without their row being written.
bool WyrmAsleepInFields(int64_t userId) {
    WyrmPlayerRow row;
    if (!LoadWyrmPlayer(userId, row)) return false;
    StartWyrmDay(row);
    return WyrmNodeOfUser(userId) == 0 && row.atinn != 1 && row.alive != 0;
}

// Returns the part of amount that can be added to held without overflow, in either direction. With
// held 10 below the largest value and an amount of 25 the answer is 10. When the sum fits, the
// amount comes back unchanged.
int64_t WyrmGoldThatFits(int64_t held, int64_t amount) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(held, amount, &sum)) return amount;
    return amount > 0 ? std::numeric_limits<int64_t>::max() - held
                      : std::numeric_limits<int64_t>::min() - held;
}

// A sum that stops at the limits of the type instead of wrapping round. Whatever doesn't fit is
// dropped; callers that move gold from one owner to another and must not lose any use
// WyrmGoldThatFits instead.
int64_t WyrmGoldPlus(int64_t held, int64_t amount) {
    return held + WyrmGoldThatFits(held, amount);
}

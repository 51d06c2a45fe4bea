// Varidada: one shared world of warriors kept in wyrm_players, with the daily happenings in
// wyrm_news. The rules (rows, game days, items, monsters, fights), the screens of states 52 and
// 53 and the places of the village. Every input reloads the warrior's row and every change is
// saved at once; between inputs only node variables live ("wy" names the sub-screen, the foe
// lives in "mName", "mHp", ...). Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

// One wyrm_players row, its columns in table order.
struct WyrmPlayerRow {
    int64_t user = 0;
    std::string name;
    int64_t level = 0, xp = 0, hp = 0, maxhp = 0, str = 0, def = 0, gold = 0, bank = 0;
    int64_t weapon = 0, armour = 0, fights = 0, pfights = 0;
    std::string day;
    int64_t alive = 0, atinn = 0, kills = 0, wins = 0, lastplay = 0, charm = 0;
    std::string flirted;
};

// One wyrm_news row.
struct WyrmNewsRow {
    int64_t id = 0, at = 0;
    std::string text;
};

constexpr int64_t kWyrmTopLevel = 12;
constexpr int64_t kWyrmDayFights = 20;
constexpr int64_t kWyrmDayPlayerFights = 3;

// Rows and days (wyrm_rows.cpp).
bool LoadWyrmPlayer(int64_t userId, WyrmPlayerRow& row);
void NewWyrmPlayer(const Node& node, WyrmPlayerRow& row);
// True when the row's day was not today: fights back, alive and healed (the caller saves).
bool StartWyrmDay(WyrmPlayerRow& row);
// Stores the whole row; lastplay is always now.
void SaveWyrmPlayer(const WyrmPlayerRow& row);
std::string WyrmToday();
void AddWyrmNews(const std::string& text);
void ShowWyrmNews(Node& node, int64_t count);

// The items and monsters.
int64_t WyrmItemPrice(int64_t index);
int64_t WyrmItemPower(int64_t index);
std::string WyrmItemName(bool armour, int64_t index);
std::string WyrmMonsterName(int64_t level, int64_t variant);
int64_t WyrmXpForLevel(int64_t n);
// The first node in use with that user logged on and awake in Varidada ("wyIn"); 0 when none.
int64_t WyrmNodeOfUser(int64_t userId);
// True while the warrior can be attacked: a row, not awake in the village, not at the inn, and
// alive once a new day is counted in (as the attack choice judges it; nothing is saved).
bool WyrmAsleepInFields(int64_t userId);

// Gold sums: a sysop may set gold and bank to anything 64 bits hold. The part of amount that
// held can take without passing the largest (or smallest) amount; all of it when it fits.
int64_t WyrmGoldThatFits(int64_t held, int64_t amount);
// held + amount, stopping at the largest (or smallest) amount.
int64_t WyrmGoldPlus(int64_t held, int64_t amount);

// Foes and fights (wyrm_fight.cpp).
void SetUpWyrmMonster(Node& node, const WyrmPlayerRow& row, bool wyrm);
// The victim's row as loaded and given a new day in memory.
void SetUpWyrmSleeper(Node& node, const WyrmPlayerRow& victim);
void ShowWyrmFightHeader(Node& node, const WyrmPlayerRow& row);
void PlayWyrmFightTurn(Node& node, WyrmPlayerRow& row);
void HandleWyrmFightKey(Node& node, WyrmPlayerRow& row, const std::string& key);

// Screens (varidada_screens.cpp, varidada_lists.cpp).
void ShowVaridadaEntry(Node& node);
void ShowVaridadaVillage(Node& node);
void HandleVaridadaInput(Node& node, const std::string& input);
void LeaveVaridada(Node& node);
void DrawWyrmVillage(Node& node);
void ShowWyrmStats(Node& node, const WyrmPlayerRow& row);
void ShowWyrmWarriors(Node& node, bool sleeping);
void ShowWyrmHeroes(Node& node);
void ShowWyrmTitle(Node& node, const std::string& place);
void ShowWyrmStatusLine(Node& node, const WyrmPlayerRow& row);
void PrintWyrmMenuItem(Node& node, const std::string& key, const std::string& label);
// The last line is printed: "Press a key" back to the village.
void WyrmPause(Node& node);

// Places (wyrm_places.cpp, wyrm_inn.cpp). Each Handle* takes the upper-cased input while "wy"
// names its place.
void ShowWyrmForest(Node& node, const WyrmPlayerRow& row);
void HandleWyrmForestKey(Node& node, WyrmPlayerRow& row, const std::string& key);
void ShowWyrmShop(Node& node, const WyrmPlayerRow& row, bool armour);
void HandleWyrmBuy(Node& node, WyrmPlayerRow& row, bool armour, const std::string& line);
void ShowWyrmHealer(Node& node, const WyrmPlayerRow& row);
void HandleWyrmHealerKey(Node& node, WyrmPlayerRow& row, const std::string& key);
void HandleWyrmHealSome(Node& node, WyrmPlayerRow& row, const std::string& line);
void ShowWyrmBank(Node& node, const WyrmPlayerRow& row);
void HandleWyrmBankKey(Node& node, const std::string& key);
void HandleWyrmBankAmount(Node& node, WyrmPlayerRow& row, bool deposit, const std::string& line);
void ShowWyrmInn(Node& node, const WyrmPlayerRow& row);
void HandleWyrmInnKey(Node& node, WyrmPlayerRow& row, const std::string& key);

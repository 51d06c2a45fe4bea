// Kingdoms, ruling a realm (states 102 to 104): every member's realm is a realm_players row,
// shared with every other member's; months grow food, bring taxes and feed the realm, and
// after 40 months of protection realms attack each other. The chronicle is realm_news (the
// newest 201 lines). Rows are loaded at every input and saved at once; only the node variable
// "rlAsk" (the question state 104 answers) lives between inputs. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

// A realm_players row, the columns in table order.
struct RealmPlayerRow {
    int64_t user = 0;
    std::string name;   // the ruler's handle
    std::string realm;  // as typed, unique without regard to case
    std::string day;    // the local date of the realm's game day, yyyy-mm-dd
    int64_t turns = 0, land = 0, peasants = 0, food = 0, gold = 0, soldiers = 0;
    int64_t farms = 0, markets = 0, barracks = 0, towers = 0;
    int64_t tax = 0, attacks = 0, played = 0, wins = 0, losses = 0;
};

// The figures of a game day and of the council's protection.
inline constexpr int64_t kRealmMonthsADay = 30;
inline constexpr int64_t kRealmAttacksADay = 3;
inline constexpr int64_t kRealmProtectedMonths = 40;
inline constexpr int64_t kRealmNameMax = 24;

// Makes realm_players and realm_news (start-up).
void CreateRealmTables();
// A realm_players row read with "SELECT *".
struct SqlRow;
RealmPlayerRow RealmFromRow(const SqlRow& row);
// The user's realm; false when the user has none.
bool LoadRealm(int64_t userId, RealmPlayerRow& out);
bool SaveRealm(const RealmPlayerRow& row);
// Today's local date, yyyy-mm-dd.
std::string RealmToday();
// A new game day when the row's day is not today: 30 months and 3 attacks, nothing carried.
void StartRealmDay(RealmPlayerRow& row);
// The realm a new ruler is offered (not yet saved).
RealmPlayerRow NewRealm(int64_t userId, const std::string& handle, const std::string& realm);

int64_t RealmBuildings(const RealmPlayerRow& row);
int64_t BarracksRoom(const RealmPlayerRow& row);
int64_t RealmWorth(const RealmPlayerRow& row);
bool RealmProtected(const RealmPlayerRow& row);
// While buildings stand on more acres than the realm has: farms go first, then markets,
// barracks and towers.
void TearDownExtraBuildings(RealmPlayerRow& row);
// One line of the chronicle, which keeps the newest 201.
void AddRealmNews(const std::string& text);

// One month of the realm (the caller checks the months left); its report unless quiet.
void RunRealmMonth(Node& node, RealmPlayerRow& row, bool quiet);
// One battle against the realm or ruler typed; saves the defender (the caller saves the
// attacker, also after a refusal).
void AttackRealm(Node& node, RealmPlayerRow& attacker, const std::string& target);
// Sends explorers out (the E key): a month and 100 gold for new land; saved.
void ExploreRealm(Node& node, RealmPlayerRow& row);

// Sets "rlAsk" and asks the question as a line for state 104.
void AskRealmQuestion(Node& node, const std::string& question, const std::string& prompt,
                      int64_t maxLength);
void PrintRealmStatus(Node& node, const RealmPlayerRow& row);
void ShowKingdomsMenu(Node& node);
void ShowRealmList(Node& node);
void ShowRealmChronicle(Node& node);
void ShowKingdomsHelp(Node& node);

void ShowKingdomsEntry(Node& node);
void HandleKingdomsMenuInput(Node& node, const std::string& key);
void ShowKingdomsStatus(Node& node);
void HandleKingdomsPromptInput(Node& node, const std::string& line);

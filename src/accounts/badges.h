// Badges: the 26 built-in achievements, each a key, a title, the words for the deed and an
// SQL test over the database (":u" is the user id, ":now" the current local seconds; a first
// column above 0 means earned). AwardBadges gives a user every badge they pass and lack: a
// row in badges, then, once it is committed, a log line and a notice on each of their nodes.
// Invariants: BadgeDefs holds the definitions in their fixed order and keys never change; a
// user holds at most one row per badge, and rows are never deleted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"

struct BadgeDef {
    std::string key, title, deed, test;
};
// A badges row: the badge's key and when it was made (local seconds).
struct BadgeRow {
    std::string badge;
    int64_t made = 0;
};

// The definitions, in their table order (read by the web statistics and profile pages).
extern std::vector<BadgeDef> BadgeDefs;

// Empties the badge definition list and loads the built-in definitions in their table order.
void LoadBadgeDefinitions();
// Tests every badge the user lacks and awards those passed; the number awarded by this call.
// User id 0 (a guest) is never tested.
int64_t AwardBadges(int64_t userId);
// The same for the badges a post can earn (the post count's) alone, so that a save does not run
// every other test; the rest are given at the next log-on or by the daily sweep.
int64_t AwardPostBadges(int64_t userId);
// Fills list with the user's badges, oldest first; the count.
int64_t LoadUserBadges(int64_t userId, std::vector<BadgeRow>& list);
// The title of the badge with that key; the key itself when there is none.
std::string BadgeTitle(const std::string& key);
// The badges lines of Your stats.
void ShowBadgesBlock(Node& node, int64_t userId);

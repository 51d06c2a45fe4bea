// The world state of the adventure game being played (one, global: it always holds the game
// of the caller whose command runs), the lookups the commands need, the author's rule engine
// and the wrapped output every adventure text goes through. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/node.h"
#include "games/adventures/adv_file.h"

struct AdvStateData {
    std::string room;
    std::map<std::string, std::string> locations;  // item id -> room id, "carried", "nowhere"
    std::string flags = ",";                       // ",flag,flag,"
    std::string exits;                             // opened by rules: "room.direction=target," each
    int64_t score = 0;
    int64_t moves = 0;
    std::string done;  // empty while the game goes on, else the end word
};

extern AdvStateData AdvState;

// The words of a text split at blanks, and the entries of a comma list; empty ones dropped.
std::vector<std::string> AdvWords(const std::string& text);
std::vector<std::string> AdvList(const std::string& text);

// A new game of the loaded adventure.
void ResetAdvState();
// "n", "upstairs", "southwest" ... as one of the ten directions; empty for any other word.
std::string NormaliseDirection(const std::string& word);
// Where the direction leads from the room (an exit opened there by a rule first); empty when
// nowhere.
std::string ExitTarget(const std::string& room, const std::string& direction);
// The first item (file order) one of whose aliases is a word of the phrase, the words tried in
// order; with visibleOnly only items here. Empty when none.
std::string FindAdvItem(const std::string& words, bool visibleOnly);
// The first item of the loaded adventure with the id, or none.
const AdvItem* AdvItemById(const std::string& id);
bool IsCarried(const std::string& item);
bool IsHere(const std::string& item);
bool FlagIsSet(const std::string& flag);
bool CanSee();

bool RuleMatches(const std::string& pattern, const std::string& command);
bool FlagsAllow(const std::string& ifList, const std::string& unlessList);
bool AllCarried(const std::string& list);
bool AllHere(const std::string& list);

// Tries the rules in file order; true when one answered the command.
bool RunAdvRules(Node& node, const std::string& command, bool onEnter);
void DoRuleActions(Node& node, const AdvRule& rule);
// The text trimmed, wrapped to the columns less one and written as it is (no pipe codes).
void AdvSay(Node& node, const std::string& text, int64_t colour);

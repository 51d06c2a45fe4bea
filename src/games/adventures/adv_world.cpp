// The world state and its lookups of adv_world.h.
#include "games/adventures/adv_world.h"

#include <vector>

#include "core/text.h"

// Holds the state of the game in play and answers questions about it: where an exit leads, which
// item a word means, what is carried, lit or flagged. Most lists are plain text with a comma on
// both sides of each entry, so one search for ",entry," finds whole entries only. The lookups read
// AdvState together with LoadedAdventure, so the two must belong to the same game when they are
// called.
AdvStateData AdvState;

namespace {
// The text after "=" up to the next comma, from the position of the "=".
std::string TargetAfter(const std::string& text, size_t equals) {
    const size_t from = equals + 1;
    const size_t comma = text.find(',', from);
    return text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
}
}  // namespace

std::vector<std::string> AdvWords(const std::string& text) {
    return SplitWords(text, ' ');
}

std::vector<std::string> AdvList(const std::string& text) {
    return SplitWords(text, ',');
}

// The adventure must be read already: the item places and the start room come from it. Assigning a
// fresh AdvStateData also clears the flags, opened exits, score, moves and end word of the game
// before.
void ResetAdvState() {
    AdvState = AdvStateData{};
    for (const AdvItem& item : LoadedAdventure.items) AdvState.locations[item.id] = item.location;
    AdvState.room = LoadedAdventure.start;
}

// The keys are lower case, so the word must be lowered first. Full names map to themselves, which
// lets callers pass either form.
std::string NormaliseDirection(const std::string& word) {
    static const std::map<std::string, std::string> kWords = {
        {"n", "north"},      {"north", "north"},
        {"s", "south"},      {"south", "south"},
        {"e", "east"},       {"east", "east"},
        {"w", "west"},       {"west", "west"},
        {"u", "up"},         {"up", "up"},
        {"upstairs", "up"},  {"d", "down"},
        {"down", "down"},    {"downstairs", "down"},
        {"ne", "northeast"}, {"northeast", "northeast"},
        {"nw", "northwest"}, {"northwest", "northwest"},
        {"se", "southeast"}, {"southeast", "southeast"},
        {"sw", "southwest"}, {"southwest", "southwest"}};
    const auto it = kWords.find(word);
    return it == kWords.end() ? std::string() : it->second;
}

std::string ExitTarget(const std::string& room, const std::string& direction) {
    // The added commas let the first and last exits match like the others. They also put a comma
    // before the first opened exit once AdvState.exits is appended.
    const std::string own = "," + AdvRoomById(room).exits + ",";
    const std::string search = own + AdvState.exits;
    const std::string opened = "," + room + "." + direction + "=";
    size_t at = search.find(opened);
    // For "hall" and "north" the search is ",hall.north=", 12 characters, so at + 11 is the "="
    // that TargetAfter needs.
    if (at != std::string::npos) return TargetAfter(search, at + opened.size() - 1);
    const std::string plain = "," + direction + "=";
    at = own.find(plain);
    if (at != std::string::npos) return TargetAfter(own, at + plain.size() - 1);
    return {};
}

const AdvItem* AdvItemById(const std::string& id) {
    for (const AdvItem& item : LoadedAdventure.items)
        if (item.id == id) return &item;
    return nullptr;
}

std::string FindAdvItem(const std::string& words, bool visibleOnly) {
    // Words are the outer loop, so an earlier word wins over an earlier item. The aliases need a
    // comma at both ends, as in ",lamp,lantern,", or the first and last would not be found.
    for (const std::string& word : AdvWords(words)) {
        const std::string needle = "," + word + ",";
        for (const AdvItem& item : LoadedAdventure.items)
            if (item.aliases.find(needle) != std::string::npos && (!visibleOnly || IsHere(item.id)))
                return item.id;
    }
    return {};
}

bool IsCarried(const std::string& item) {
    const auto it = AdvState.locations.find(item);
    return it != AdvState.locations.end() && it->second == "carried";
}

// A carried item counts as here in whichever room the player stands; an unknown id is not here.
bool IsHere(const std::string& item) {
    const auto it = AdvState.locations.find(item);
    return it != AdvState.locations.end() &&
           (it->second == "carried" || it->second == AdvState.room);
}

bool FlagIsSet(const std::string& flag) {
    // The commas stop "lit" from matching inside "lit:hall".
    return AdvState.flags.find("," + flag + ",") != std::string::npos;
}

bool CanSee() {
    // A dark room can be lit for good by its own "lit:" flag. Otherwise it takes a light item that
    // is here and has its "on:" flag set; a lamp left on in another room doesn't help.
    if (!AdvRoomById(AdvState.room).dark || FlagIsSet("lit:" + AdvState.room)) return true;
    for (const AdvItem& item : LoadedAdventure.items)
        if (item.light && IsHere(item.id) && FlagIsSet("on:" + item.id)) return true;
    return false;
}

// The pattern's words must occur in the command in the same order, with other words allowed
// between. "put {lamp} table" matches "put the brass lamp on the table" if "lamp" is an alias of
// that item. A braced id the adventure doesn't have fails the match, and an empty pattern matches
// any command.
bool RuleMatches(const std::string& pattern, const std::string& command) {
    const std::vector<std::string> want = AdvWords(pattern), have = AdvWords(command);
    size_t next = 0;
    for (const std::string& p : want) {
        const AdvItem* item = nullptr;
        const bool braced = p.size() > 2 && p.front() == '{' && p.back() == '}';
        if (braced) {
            item = AdvItemById(p.substr(1, p.size() - 2));
            if (!item) return false;
        }
        bool found = false;
        while (next < have.size() && !found) {
            // next is never set back, so each command word is used at most once.
            const std::string& word = have[next++];
            found = braced ? item->aliases.find("," + word + ",") != std::string::npos : word == p;
        }
        if (!found) return false;
    }
    return true;
}

// Every flag of the first list must be set and none of the second; two empty lists allow the rule.
bool FlagsAllow(const std::string& ifList, const std::string& unlessList) {
    for (const std::string& flag : AdvList(ifList))
        if (!FlagIsSet(flag)) return false;
    for (const std::string& flag : AdvList(unlessList))
        if (FlagIsSet(flag)) return false;
    return true;
}

// An empty list is true, so a rule that names no items is not held back.
bool AllCarried(const std::string& list) {
    for (const std::string& item : AdvList(list))
        if (!IsCarried(item)) return false;
    return true;
}

bool AllHere(const std::string& list) {
    for (const std::string& item : AdvList(list))
        if (!IsHere(item)) return false;
    return true;
}

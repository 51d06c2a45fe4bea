// The command interpreter of adventures.h: the typed line cleaned, the author's rules first,
// then the built-in verbs; and the room as the player sees it.
#include <vector>

#include "games/adventures/adv_world.h"
#include "games/adventures/adventures.h"
#include "terminal/output.h"

namespace {
// Turns a typed line into changes to AdvState and replies to the player. RunAdvCommand settles a
// direction to one spelling, counts the move, offers the command to the author's rules and falls
// back on a built-in verb when no rule answers. Item places live in AdvState.locations under the
// item's id, as a room id or "carried", so taking and dropping are plain writes there. The item
// records in LoadedAdventure supply the names, texts and the fixed mark and are not changed here.
const char* const kHelpText =
    "Type what you want to do, in a word or two: NORTH (or N), TAKE LAMP, EXAMINE DESK, OPEN "
    "DOOR, READ NOTE, INVENTORY (or I), LOOK (or L), SCORE. RESTART starts again; QUIT leaves, "
    "and your game is kept for next time.";

// Full spellings, in the order WaysOutText lists them.
const char* const kDirections[] = {"north", "south",     "east",      "west",      "up",
                                   "down",  "northeast", "northwest", "southeast", "southwest"};

bool IsOneOf(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (word == w) return true;
    return false;
}

// The line lower case, without ".", "," and "!", and without the little words.
std::vector<std::string> CleanWords(const std::string& line) {
    std::vector<std::string> words;
    // "Take the lamp!" gives "take" and "lamp". Punctuation goes before the little words are
    // tested, so "the," is dropped too, and a word of nothing but punctuation vanishes. "?" stays,
    // as it asks for help.
    for (std::string word : AdvWords(AdvLower(TrimBlanks(line)))) {
        std::erase_if(word, [](char c) { return c == '.' || c == ',' || c == '!'; });
        if (!word.empty() && !IsOneOf(word, {"the", "a", "an", "some"})) words.push_back(word);
    }
    return words;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

// Uses find rather than [], so asking about an unknown id adds no entry; such an id gives an empty
// place.
std::string LocationOf(const std::string& id) {
    const auto it = AdvState.locations.find(id);
    return it == AdvState.locations.end() ? std::string() : it->second;
}

std::string NamesWhere(bool (*test)(const AdvItem&)) {
    std::vector<std::string> names;
    for (const AdvItem& item : LoadedAdventure.items)
        if (test(item)) names.push_back(item.name);
    return Joined(names);
}

// A carried item has "carried" as its place, so it fails the room test. Fixed items are left out
// of both the room's list and TAKE ALL.
bool LooseHere(const AdvItem& item) {
    return !item.fixed && LocationOf(item.id) == AdvState.room;
}

// With score 12, maximum 50 and 30 moves, " out of " gives "12 points out of 50, in 30 moves".
// Without a positive maximum that middle part is left out.
std::string TotalText(const std::string& outOf) {
    std::string text = std::to_string(AdvState.score) + " points";
    if (LoadedAdventure.maxScore > 0) text += outOf + std::to_string(LoadedAdventure.maxScore);
    return text + ", in " + std::to_string(AdvState.moves) + " moves";
}

void Say(Node& node, const std::string& text) {
    AdvSay(node, text, 7);
}

void Go(Node& node, const std::string& direction) {
    const std::string target = ExitTarget(AdvState.room, direction);
    if (target.empty()) {
        Say(node, "You can't go that way.");
        return;
    }
    // The room changes before the description and the entry rules, since both read AdvState.room.
    // An entry rule may then move things or end the game after the player has seen the room.
    AdvState.room = target;
    DescribeAdvRoom(node);
    RunAdvRules(node, "", true);
}

void Examine(Node& node, const std::string& rest) {
    const AdvItem* item = AdvItemById(FindAdvItem(rest, true));
    // An unknown item and a dark room get the same answer, so the dark doesn't give away what is
    // there.
    if (!item || !CanSee()) {
        Say(node, "You see nothing special.");
    } else if (!TrimBlanks(item->desc).empty()) {
        Say(node, item->desc);
    } else {
        Say(node, "It's " + item->name + ", nothing more.");
    }
}

void Read(Node& node, const std::string& rest) {
    const AdvItem* item = AdvItemById(FindAdvItem(rest, true));
    if (!item) {
        Say(node, "There's nothing like that to read.");
    } else if (!CanSee()) {
        Say(node, "It's too dark to read.");
    } else if (!TrimBlanks(item->read).empty()) {
        AdvSay(node, item->read, 14);
    } else {
        Say(node, "There's nothing written on it.");
    }
}

void Take(Node& node, const std::string& rest) {
    // "up all" is what remains of "pick up all" once "pick" is taken as the verb.
    if (IsOneOf(rest, {"all", "everything", "up all"})) {
        // Feeling about for things needs no light.
        std::vector<std::string> names;
        for (const AdvItem& item : LoadedAdventure.items) {
            if (!LooseHere(item)) continue;
            // Only the locations map is written while the item list is walked, so the loop stays
            // valid.
            AdvState.locations[item.id] = "carried";
            names.push_back(item.name);
        }
        Say(node,
            names.empty() ? "There's nothing here to take." : "You take " + Joined(names) + ".");
        return;
    }
    const AdvItem* item = AdvItemById(FindAdvItem(rest, true));
    if (!item || !CanSee()) {
        Say(node, "You can't see that here.");
    } else if (IsCarried(item->id)) {
        Say(node, "You already have it.");
    } else if (item->fixed) {
        Say(node, "That isn't going anywhere.");
    } else {
        AdvState.locations[item->id] = "carried";
        Say(node, "Taken.");
    }
}

void Drop(Node& node, const std::string& rest) {
    const std::string id = FindAdvItem(rest, true);
    // Unlike TAKE, this needs no light: what is in hand can be put down in the dark.
    if (id.empty() || !IsCarried(id)) {
        Say(node, "You haven't got that.");
        return;
    }
    AdvState.locations[id] = AdvState.room;
    Say(node, "Dropped.");
}
}  // namespace

void RunAdvCommand(Node& node, const std::string& line) {
    const std::vector<std::string> words = CleanWords(line);
    if (words.empty()) return;
    std::string command;
    for (const std::string& word : words) command += (command.empty() ? "" : " ") + word;
    std::string verb = words[0], rest;
    for (size_t i = 1; i < words.size(); ++i) rest += (rest.empty() ? "" : " ") + words[i];
    // "go north" is handled as "north". Only the verb and rest change here; the command keeps its
    // "go" unless the next step recognises a direction.
    if (verb == "go" || verb == "walk") {
        verb = words.size() > 1 ? words[1] : "";
        rest.clear();
    }
    const std::string direction = NormaliseDirection(verb);
    if (!direction.empty()) {
        verb = direction;
        // Rules see one spelling of a direction, so a pattern for "north" also serves a player who
        // typed "go north".
        command = rest.empty() ? direction : direction + " " + rest;
    }
    // Counted before the rules run. LOOK, INVENTORY, SCORE and HELP take the move back below, but
    // when a rule answers one of them the move stands.
    ++AdvState.moves;
    // A rule that answers ends the command here, which lets an author block an exit or replace any
    // built-in verb.
    if (RunAdvRules(node, command, false)) return;

    if (!direction.empty()) {
        // Bare LOOK must be tested before the examining verbs, which include it too: "look" shows
        // the room, "look desk" examines the desk.
        Go(node, direction);
    } else if (IsOneOf(verb, {"l", "look"}) && (rest.empty() || rest == "around")) {
        --AdvState.moves;
        DescribeAdvRoom(node);
    } else if (IsOneOf(verb, {"l", "look", "x", "examine", "inspect", "search", "check"})) {
        Examine(node, rest);
    } else if (IsOneOf(verb, {"i", "inv", "inventory"})) {
        --AdvState.moves;
        const std::string names =
            NamesWhere([](const AdvItem& item) { return IsCarried(item.id); });
        Say(node, names.empty() ? "You're carrying nothing." : "You're carrying " + names + ".");
    } else if (verb == "read") {
        Read(node, rest);
    } else if (IsOneOf(verb, {"take", "get", "pick", "grab"})) {
        Take(node, rest);
    } else if (IsOneOf(verb, {"drop", "leave", "put"})) {
        Drop(node, rest);
    } else if (verb == "score") {
        --AdvState.moves;
        Say(node, "You have " + TotalText(" out of ") + ".");
    } else if (IsOneOf(verb, {"help", "?"})) {
        --AdvState.moves;
        AdvSay(node, kHelpText, 11);
    } else if (rest.empty()) {
        Say(node, "I don't understand that. (HELP for how to play.)");
    } else {
        Say(node, "You can't do that here.");
    }
}

void DescribeAdvRoom(Node& node) {
    SendNewLine(node);
    // In the dark the name, items and exits are all held back, though the exits themselves still
    // work.
    if (!CanSee()) {
        PrintLine(node, "|15Darkness");
        Say(node, "It is pitch dark. You can't see a thing.");
        return;
    }
    const AdvRoom& room = AdvRoomById(AdvState.room);
    PrintLine(node, "|15" + room.name);
    Say(node, room.desc);
    const std::string loose = NamesWhere(LooseHere);
    if (!loose.empty()) AdvSay(node, "You can see " + loose + " here.", 11);
    const std::string ways = WaysOutText(AdvState.room);
    if (!ways.empty()) PrintLine(node, "|08Ways out: " + ways);
}

std::string WaysOutText(const std::string& room) {
    std::vector<std::string> ways;
    for (const char* direction : kDirections)
        if (!ExitTarget(room, direction).empty()) ways.push_back(direction);
    return Joined(ways);
}

std::string AdvTotals(const std::string& outOf) {
    return TotalText(outOf);
}

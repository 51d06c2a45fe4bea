// The adventure files the sysop drops into adventures/ (*.adv): the folder listing, the reader
// that turns one file into the adventure held in memory, and its records. Only one adventure
// is loaded at a time; the others read are kept aside, and a file is read again only when its
// modification time changes. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A room; its id is its key in the rooms map.
struct AdvRoom {
    std::string name, desc;
    std::string exits;  // "north=hall,up=attic": lower case, no blanks
    bool dark = false;
};

struct AdvItem {
    std::string id;       // lower case
    std::string name;     // shown in lists and messages
    std::string aliases;  // ",id,alias,...,": every alias between two commas, lower case
    std::string desc;
    std::string location = "nowhere";  // where it starts: a room id, "carried" or "nowhere"
    bool light = false, fixed = false;
    std::string read;
};

// The author's rules: every list lower case with its blanks removed; say and fail as written.
struct AdvRule {
    std::string match;  // patterns, each followed by "|"
    std::string on;     // "enter" or empty
    std::string where, need, here, ifFlags, unless, set, clear, open, move;
    std::string say, fail;
    int64_t score = 0;
    std::string end;
};

struct Adventure {
    std::string path;       // the file last read ("adventures/" and the name)
    int64_t fileTime = -1;  // its modification time (ns) when read
    std::string title, author;
    std::string start;  // the start room's id
    std::string intro, win;
    int64_t maxScore = 0;
    std::map<std::string, AdvRoom> rooms;
    std::vector<AdvItem> items;  // file order
    std::vector<AdvRule> rules;  // file order
};

extern Adventure LoadedAdventure;

// The folder the adventures are listed from, with its trailing "/".
inline constexpr const char* kAdventuresFolder = "adventures/";

// Every regular *.adv file of the folder as "adventures/<name>", in ascending order; empty
// when the folder is missing. What was kept of other files is dropped.
void ListAdventureFiles(std::vector<std::string>& out);
// Makes the file the loaded adventure; true when it is usable (its start room exists). A file
// that can't be read or is empty changes nothing and gives false.
bool ReadAdventure(const std::string& path);
// Blanks trimmed, then every backslash-n a line feed.
std::string UnescapeAdvText(std::string_view text);
// Fills the adventure from the text of a file (UTF-8) whose name, without folder or
// extension, is the default title. The path and file time are left alone.
void ParseAdventureText(std::string_view text, const std::string& defaultTitle, Adventure& out);
// The text in lower case, code point by code point (ids, patterns, commands).
std::string AdvLower(std::string_view text);
// The text without blanks (spaces and tabs) at its ends.
std::string TrimBlanks(std::string_view text);
// The room, or an empty one when the id names none.
const AdvRoom& AdvRoomById(const std::string& id);

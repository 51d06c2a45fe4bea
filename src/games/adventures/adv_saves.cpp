// The saved games of adv_saves.h.
#include "games/adventures/adv_saves.h"

#include "core/database.h"
#include "games/adventures/adv_world.h"
#include "platform/clock.h"
#include "platform/files.h"

// Keeps the world state in the database between commands, in one row for each user and adventure
// file name. Loading lays down a new game first and puts the row over it; storing writes the whole
// state back. Both work on the globals AdvState and LoadedAdventure, so the right adventure must
// have been read before either is called.
void CreateAdvSavesTable() {
    ExecSql(
        "CREATE TABLE IF NOT EXISTS adv_saves (user INTEGER, adv TEXT, room TEXT, locs TEXT, "
        "flags TEXT, exits TEXT, score INTEGER, moves INTEGER, done TEXT DEFAULT '', started "
        "INTEGER, finished INTEGER DEFAULT 0, name TEXT, PRIMARY KEY(user, adv))");
}

bool LoadAdvSave(int64_t userId) {
    // Items the row doesn't mention keep the starting place this gives them.
    ResetAdvState();
    const auto row = QueryRow(
        "SELECT room, locs, flags, exits, score, moves, done FROM adv_saves WHERE user = :u AND "
        "adv = :a",
        {{":u", userId}, {":a", PathFileName(LoadedAdventure.path)}});
    if (!row) return false;
    AdvState.room = row->Text(0);
    // "lamp=carried,key=hall," gives two entries; an entry without "=" is skipped.
    for (const std::string& entry : AdvList(row->Text(1))) {
        const size_t equals = entry.find('=');
        if (equals != std::string::npos)
            AdvState.locations[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    AdvState.flags = row->Text(2);
    AdvState.exits = row->Text(3);
    AdvState.score = row->Int(4);
    AdvState.moves = row->Int(5);
    AdvState.done = row->Text(6);
    // A saved room the adventure file doesn't have would leave the player nowhere, so play goes on
    // from the start room.
    if (LoadedAdventure.rooms.count(AdvState.room) == 0) AdvState.room = LoadedAdventure.start;
    return true;
}

void StoreAdvSave(int64_t userId, const std::string& name) {
    std::string locs;
    for (const auto& [item, place] : AdvState.locations) locs += item + "=" + place + ",";
    // The first store inserts; later ones meet the (user, adv) key and update. Only deleting the
    // row first gives a new start time.
    ExecSql(
        "INSERT INTO adv_saves(user, adv, room, locs, flags, exits, score, moves, done, started, "
        "name) VALUES(:u, :a, :r, :l, :f, :e, :s, :m, :d, :now, :n) ON CONFLICT(user, adv) DO "
        "UPDATE SET room = :r, locs = :l, flags = :f, exits = :e, score = :s, moves = :m, done = "
        ":d, finished = CASE WHEN :d <> '' AND finished = 0 THEN :now ELSE finished END",
        {{":u", userId},
         {":a", PathFileName(LoadedAdventure.path)},
         {":r", AdvState.room},
         {":l", locs},
         {":f", AdvState.flags},
         {":e", AdvState.exits},
         {":s", AdvState.score},
         {":m", AdvState.moves},
         {":d", AdvState.done},
         {":now", NowSeconds()},
         {":n", name}});
}

void DeleteAdvSave(int64_t userId) {
    ExecSql("DELETE FROM adv_saves WHERE user = :u AND adv = :a",
            {{":u", userId}, {":a", PathFileName(LoadedAdventure.path)}});
}

// The first rows of a new board: five message areas with a welcome message, and a poll with
// its options. Each is written only into an empty table; rows that point at another row use
// the id it was given, so a table emptied and seeded again stays consistent. Each seed is one
// unit: a failure leaves its table empty, to be seeded at the next start, never half-seeded.
#include <cstdint>

#include "core/database.h"
#include "platform/clock.h"

namespace {
struct SeedArea {
    const char* name;
    const char* description;
    int64_t readlevel, writelevel, sort;
};

const SeedArea kSeedAreas[] = {
    {"News", "System news from the sysop (shown on teletext page 150)", 10, 90, 1},
    {"General", "Anything and everything", 10, 20, 2},
    {"Retro Computing", "8-bit, 16-bit and the machines we loved", 10, 20, 3},
    {"C++ Programming", "C++, the language this board is written in, and coding in general", 10, 20,
     4},
    {"Teletext & Videotex", "Teletext, videotex and viewdata services, and making pages", 10, 20,
     5},
};

const char* const kSeedPollOptions[] = {"ZX Spectrum", "Commodore 64", "BBC Micro", "Amstrad CPC",
                                        "Atari 800"};

void SeedAreas() {
    SqlSavepoint unit("seed_areas");
    if (!unit.Begun()) return;
    int64_t newsArea = 0;
    for (const SeedArea& a : kSeedAreas) {
        if (!ExecSql("INSERT INTO areas(name, description, readlevel, writelevel, sort) "
                     "VALUES(:n, :d, :r, :w, :s)",
                     {{":n", std::string(a.name)},
                      {":d", std::string(a.description)},
                      {":r", a.readlevel},
                      {":w", a.writelevel},
                      {":s", a.sort}}))
            return;
        if (newsArea == 0) newsArea = LastInsertId();
    }
    if (!ExecSql(
            "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted) "
            "VALUES(:a, 0, 'Sysop', 'All', 'Welcome to Orvik', :b, :now)",
            {{":a", newsArea},
             {":b", std::string("Orvik is a teletext, videotex and BBS hybrid, written in the C++ "
                                "language.\nRead the message areas, try the teletext pages (T at "
                                "the main menu), and\nsay hello in General.")},
             {":now", NowSeconds()}}))
        return;
    unit.Commit();
}

void SeedPoll() {
    SqlSavepoint unit("seed_poll");
    if (!unit.Begun()) return;
    if (!ExecSql("INSERT INTO polls(question, createdby, created) "
                 "VALUES('Best 8-bit computer?', 'Sysop', :now)",
                 {{":now", NowSeconds()}}))
        return;
    const int64_t poll = LastInsertId();
    for (const char* option : kSeedPollOptions) {
        if (!ExecSql("INSERT INTO pollopts(poll, text) VALUES(:p, :t)",
                     {{":p", poll}, {":t", std::string(option)}}))
            return;
    }
    unit.Commit();
}
}  // namespace

void SeedDatabase() {
    if (QueryInt("SELECT COUNT(*) FROM areas", {}, -1) == 0) SeedAreas();
    if (QueryInt("SELECT COUNT(*) FROM polls", {}, -1) == 0) SeedPoll();
}

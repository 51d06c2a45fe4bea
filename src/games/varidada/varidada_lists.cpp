// The pieces every Varidada screen shares (title, status line, menu item, pause) and the
// read-only screens: the warrior's stats, the warriors list and the Hall of Heroes.
#include <cstdio>

#include "accounts/columns.h"
#include "core/database.h"
#include "games/varidada/varidada.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Turns warriors' rows into text, both for whole screens and for the pieces other Varidada screens
// build on. The stats, list and heroes screens end after their last line and leave the next step
// to the caller, which adds WyrmPause or a prompt. No table is changed here, but ShowWyrmWarriors
// leaves its numbering in the node's variables, and the attack choice depends on it.
std::string N(int64_t n) {
    return std::to_string(n);
}

// The numbers are column places in the query of ShowWyrmWarriors (0 user, 6 alive, 7 atinn, 8
// day), so a change to that SELECT must be made here too.
std::string WarriorState(const SqlRow& r, const std::string& today) {
    if (WyrmNodeOfUser(r.Int(0)) != 0) return "|10in the village";
    // A death counts only on the day it happened: a row with alive 0 and an earlier day will be
    // revived by its next new day, so it is judged by its place instead.
    if (r.Int(6) == 0 && r.Text(8) == today) return "|12dead";
    if (r.Int(7) == 1) return "|06at the inn";
    return "|07in the fields";
}
}  // namespace

void ShowWyrmTitle(Node& node, const std::string& place) {
    ShowTitleBar(node, "Varidada - " + place);
}

void ShowWyrmStatusLine(Node& node, const WyrmPlayerRow& row) {
    // The thirds are compared by multiplying, so no division rounds them. With maxhp 30, 9 points
    // give colour 12, 10 to 19 give 14, and 20 or more give 10.
    const char* colour = 3 * row.hp < row.maxhp       ? "|12"
                         : 3 * row.hp < 2 * row.maxhp ? "|14"
                                                      : "|10";
    PrintLine(node, "|08 Level |15" + N(row.level) + "|08  HP " + colour + N(row.hp) + "|08/|07" +
                        N(row.maxhp) + "|08  Gold |14" + N(row.gold) + "|08  Bank |06" +
                        N(row.bank) + "|08  Fights |15" + N(row.fights) + "|08  Player fights |15" +
                        N(row.pfights));
}

// No line end is sent, so two items can stand side by side. With a one-letter key an item takes 5
// + 32 columns, and a pair 74.
void PrintWyrmMenuItem(Node& node, const std::string& key, const std::string& label) {
    RenderPipeText(node, " |08[|15" + key + "|08] |07" + LeftAligned(label, 32));
}

void WyrmPause(Node& node) {
    PressAKey(node, kStateVaridadaVillage);
    // "x" is none of the names HandleVaridadaInput tests for, so the screen just left can't
    // receive another input; one that did arrive would draw the village.
    node.vars["wy"] = "x";
}

void ShowWyrmStats(Node& node, const WyrmPlayerRow& row) {
    ShowWyrmTitle(node, "your stats");
    PrintLine(node, "|15" + row.name + "|07, a level |15" + N(row.level) + "|07 warrior");
    SendNewLine(node);
    std::string xp = "|07Experience  |15" + N(row.xp);
    if (row.level < kWyrmTopLevel)
        xp += "|08 (" + N(WyrmXpForLevel(row.level)) + " for the next level)";
    PrintLine(node, xp);
    PrintLine(node, "|07Hit points  |15" + N(row.hp) + "|08 of |07" + N(row.maxhp));
    // The flag picks the name from the weapons (false) or the armour (true), while WyrmItemPower
    // takes just the index for both.
    PrintLine(node, "|07Strength    |15" + N(row.str) + "|08 + |07" +
                        WyrmItemName(false, row.weapon) + "|08 (" + N(WyrmItemPower(row.weapon)) +
                        ")");
    PrintLine(node, "|07Defence     |15" + N(row.def) + "|08 + |07" +
                        WyrmItemName(true, row.armour) + "|08 (" + N(WyrmItemPower(row.armour)) +
                        ")");
    PrintLine(node, "|07Gold        |14" + N(row.gold) + "|08 in hand, |06" + N(row.bank) +
                        "|08 in the bank");
    PrintLine(node, "|07Players slain |15" + N(row.kills) + "|07   Wyrms slain |12" + N(row.wins));
}

// The flag changes only the title. The same rows are listed either way, the caller's own included,
// and AttackChoice refuses those who can't be attacked.
void ShowWyrmWarriors(Node& node, bool sleeping) {
    ShowWyrmTitle(node, sleeping ? "who's sleeping in the fields" : "the warriors of Varidada");
    PrintLine(node, "|11 #  Name                 Level  Wyrms  Kills  Gold      State");
    const auto rows = QueryRows(
        "SELECT user, name, level, wins, kills, gold, alive, atinn, day FROM wyrm_players ORDER "
        "BY wins DESC, level DESC, xp DESC LIMIT 20");
    const std::string today = WyrmToday();
    int64_t n = 0;
    for (const SqlRow& r : rows) {
        ++n;
        PrintLine(node, "|15" + RightAligned(N(n), 2) + "  |14" + LeftAligned(r.Text(1), 20) +
                            " |15" + RightAligned(N(r.Int(2)), 5) + "  |12" +
                            RightAligned(N(r.Int(3)), 5) + "  |07" + RightAligned(N(r.Int(4)), 5) +
                            "  |14" + LeftAligned(N(r.Int(5)), 8) + "  " + WarriorState(r, today));
        // Keeps the user id behind each printed number: "wl3" holds the third warrior's. A choice
        // of 3 then means the warrior the caller saw there, even if the ranking has changed since.
        node.vars["wl" + N(n)] = N(r.Int(0));
    }
    // The count is the upper limit for a choice. Entries left over from a longer earlier list stay
    // in the variables, but lie above it.
    node.vars["wls"] = N(n);
    SendNewLine(node);
}

void ShowWyrmHeroes(Node& node) {
    ShowWyrmTitle(node, "the Hall of Heroes");
    PrintLine(node, "|07Those who have slain the Wyrm:");
    SendNewLine(node);
    // There is no limit and no grouping, so the list holds one line for each stored win, the
    // oldest first, and a warrior may appear more than once.
    const auto rows =
        QueryRows("SELECT name, score, at FROM scores WHERE game = 'wyrm' ORDER BY at");
    for (const SqlRow& r : rows) {
        const LocalTime t = SplitLocalSeconds(r.Int(2));
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", t.day, t.month, t.year);
        PrintLine(node, "|14  " + LeftAligned(r.Text(0), 20) + "|08 slew it on |07" + date +
                            "|08 (win " + N(r.Int(1)) + ")");
    }
    if (rows.empty()) PrintLine(node, "|08  Nobody yet. The Wyrm sleeps soundly.");
}

// The inn, the Prancing Wyvern: a room that keeps a warrior safe overnight, and one chat a day
// with either host for charm and small gifts.
#include <algorithm>

#include "core/random.h"
#include "games/varidada/varidada.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
std::string N(int64_t n) {
    return std::to_string(n);
}

// Draws one of four outcomes, from a groan to a purse of gold, then saves the row and pauses. The
// host changes only the texts; the odds and the gifts are the same for both.
void Chat(Node& node, WyrmPlayerRow& row, const std::string& host) {
    SendNewLine(node);
    SendNewLine(node);
    const std::string today = WyrmToday();
    // Both hosts share this one date, so a chat with Marta also uses up the one with Rowan until
    // the date changes.
    if (row.flirted == today) {
        PrintLine(node, "|07" + host +
                            " gives you a look that says |06\"Once a day is plenty, thank you.\"");
        WyrmPause(node);
        return;
    }
    // Set before the draw, so a groan with no gain uses up the day as well. It is stored by the
    // save at the end.
    row.flirted = today;
    const int64_t draw = Random(0, 9);
    if (draw <= 2) {
        PrintLine(node, "|07You try a line you heard from a bard. " + host +
                            " groans. |08(Charm unchanged.)");
    } else if (draw <= 6) {
        ++row.charm;
        PrintLine(node, "|13" + host +
                            " laughs at your joke. |07You feel more charming. |08(Charm " +
                            N(row.charm) + ".)");
    } else if (draw <= 8) {
        row.charm += 2;
        row.maxhp += 2;
        // Raised together with maxhp, so the wound stays the same size: 15 of 20 becomes 17 of 22.
        row.hp += 2;
        PrintLine(node, "|13" + host +
                            " buys YOU a drink. |07Your heart swells (and so do your hit points: "
                            "|15+2|07).");
    } else {
        // A level 4 warrior finds 100 gold. The floor of 1 keeps the gift above zero even for a
        // row with level 0.
        const int64_t gold = 25 * std::max<int64_t>(row.level, 1);
        row.charm += 3;
        row.gold = WyrmGoldPlus(row.gold, gold);
        PrintLine(node, "|13" + host + " slips you a purse 'for the road'. |07You find |14" +
                            N(gold) + " gold|07 in it.");
        AddWyrmNews("|15" + row.name +
                    "|07 was seen leaving the inn with a smile and a purse from |13" + host +
                    "|07.");
    }
    // Charm grows by at most 3 a chat, so a warrior coming from below 20 can't jump over this
    // range: 19 + 3 is 22 and still makes the news.
    if (row.charm >= 20 && row.charm <= 22)
        AddWyrmNews("|13" + row.name + " is the most charming warrior in Varidada (or thinks so).");
    SaveWyrmPlayer(row);
    WyrmPause(node);
}
}  // namespace

void ShowWyrmInn(Node& node, const WyrmPlayerRow& row) {
    ShowWyrmTitle(node, "the Prancing Wyvern");
    ShowWyrmStatusLine(node, row);
    SendNewLine(node);
    // The price is worked out again in HandleWyrmInnKey, so a change to the formula has to be made
    // in both places.
    PrintLine(node, "|07The inn is warm and loud. A room for the night costs |14" +
                        N(20 * std::max<int64_t>(row.level, 1)) + " gold|07,");
    PrintLine(node, "|07and nobody can attack you while you sleep.");
    PrintLine(node, "|07Marta pours the ale; Rowan the bard is tuning a lute by the fire.");
    PrintLine(node, "|08Your charm: |13" + N(row.charm));
    SendNewLine(node);
    node.vars["wy"] = "inn";
    ShowPrompt(node,
               "|08[|15R|08]|07ent a room and sleep  |08[|15M|08]|07 chat up Marta  "
               "|08[|15B|08]|07 chat up Rowan  |08[|15Enter|08]|07 leave |08\u00bb |07",
               kStateVaridada);
}

// Each host's key starts a chat, R rents the room, and any other key, Enter among them, leads back
// to the village.
void HandleWyrmInnKey(Node& node, WyrmPlayerRow& row, const std::string& key) {
    if (key == "M" || key == "B") {
        Chat(node, row, key == "M" ? "Marta" : "Rowan");
    } else if (key == "R") {
        const int64_t price = 20 * std::max<int64_t>(row.level, 1);
        // Checked before anything is changed, so a refusal leaves the row as it was. A level 3
        // warrior needs 60 gold in the purse; gold in the bank doesn't count.
        if (row.gold < price) {
            PrintLine(node, "|CR|12You can't afford a room.");
            WyrmPause(node);
            return;
        }
        row.gold -= price;
        // This flag is what makes WyrmAsleepInFields answer no for the sleeper. It has to be saved
        // before LeaveVaridada, and StartWyrmDay doesn't clear it.
        row.atinn = 1;
        SaveWyrmPlayer(row);
        PrintLine(node, "|CR|07You climb the stairs to a small, safe room, and sleep.");
        LeaveVaridada(node);
    } else {
        DrawWyrmVillage(node);
    }
}

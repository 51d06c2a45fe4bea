// The Kingdoms screens of kingdoms.h: the entry with the founding text (state 102), the
// status screen and its menu (103, then 102's keys), and the questions asked for state 104.
#include "accounts/columns.h"
#include "core/text.h"
#include "games/kingdoms/kingdoms.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Draws the Kingdoms screens and acts on the menu keys. The entry turns away a node without a
// user, takes the owner of a realm straight to the status screen after its new day, and tells a
// newcomer the founding story before asking for a realm name. A menu key acts at once on a freshly
// loaded row, opens another screen, or asks a question whose kind waits in node.vars["rlAsk"]
// until the answer arrives in kStateKingdomsPrompt. Because the row is loaded anew for each key, a
// change lasts only once SaveRealm has run.
std::string N(int64_t n) {
    return std::to_string(n);
}

void AskRealmName(Node& node) {
    AskRealmQuestion(node, "name", "|07What is your realm called? |15", kRealmNameMax);
}

// The realm of the node's user with its new day applied in memory; false (and back to the
// entry, which offers a new realm) when the user has none.
bool LoadPlayedRealm(Node& node, RealmPlayerRow& row) {
    // The user check comes first, so no realm is looked up for user 0. GoToState has already been
    // called when this returns false, so the caller must simply return.
    if (node.userId == 0 || !LoadRealm(node.userId, row)) {
        GoToState(node, kStateKingdoms);
        return false;
    }
    // Changes only the row in memory. The new day reaches the database when a later step, such as
    // passing a month, saves the row.
    StartRealmDay(row);
    return true;
}
}  // namespace

void AskRealmQuestion(Node& node, const std::string& question, const std::string& prompt,
                      int64_t maxLength) {
    // All the questions share one prompt state, so this word is what tells their answers apart. It
    // has to be set before the prompt opens, and its spelling must match what the handler of that
    // state expects.
    node.vars["rlAsk"] = question;
    SendNewLine(node);
    AskLine(node, prompt, kStateKingdomsPrompt, maxLength, "");
}

void ShowKingdomsEntry(Node& node) {
    if (node.userId == 0) {
        ShowTitleBar(node, "Kingdoms");
        PrintLine(node, "|07Kingdoms is for members: join, and come back.");
        PressAKey(node, kStateDoors);
        return;
    }
    RealmPlayerRow row;
    if (LoadRealm(node.userId, row)) {
        // The day is applied and saved before the status is shown, because ShowKingdomsStatus
        // loads the row again from the database and would otherwise show the old day's figures.
        StartRealmDay(row);
        SaveRealm(row);
        ShowKingdomsStatus(node);
        return;
    }
    ShowTitleBar(node, "Kingdoms");
    // A colour code is a bar and exactly two digits, so "|15100" is colour 15 followed by the
    // number 100, not a longer code.
    PrintLine(
        node,
        "|07The old king is dead, and the council offers you a small realm: |15100|07 acres,");
    PrintLine(node,
              "|15800|07 peasants, a granary and a treasury, and |15100|07 soldiers who'll follow "
              "you.");
    SendNewLine(node);
    PrintLine(node, "|07Each day brings |15" + N(kRealmMonthsADay) +
                        "|07 months to rule. Farms and free land grow food; peasants eat");
    PrintLine(node,
              "|07it, pay taxes and have children; soldiers eat twice as much and want paying.");
    PrintLine(node,
              "|07Build, explore for land, raise an army, and take land from the other realms.");
    PrintLine(node, "|07For your first |15" + N(kRealmProtectedMonths) +
                        "|07 months nobody may attack you.");
    AskRealmName(node);
}

void ShowKingdomsStatus(Node& node) {
    RealmPlayerRow row;
    // The realm can be absent here even if the entry found one, so the row is checked again. Going
    // to kStateKingdoms then offers a new realm.
    if (node.userId == 0 || !LoadRealm(node.userId, row)) {
        GoToState(node, kStateKingdoms);
        return;
    }
    ShowTitleBar(node, "Kingdoms: " + row.realm);
    PrintRealmStatus(node, row);
    ShowKingdomsMenu(node);
}

void PrintRealmStatus(Node& node, const RealmPlayerRow& r) {
    // Takes the row as it is given and changes nothing. Numbers follow two-digit colour codes
    // directly, which is why each code is written with both digits.
    std::string first = "|08Months left today |15" + N(r.turns) + "|08 of " + N(kRealmMonthsADay) +
                        "   Attacks left |15" + N(r.attacks) + "|08   Tax |15" + N(r.tax) + "%" +
                        "|08   Worth |14" + N(RealmWorth(r));
    if (RealmProtected(r)) first += "  |10(safe)";
    PrintLine(node, first);
    SendNewLine(node);
    // Free land is worked out, not stored: 100 acres with 30 buildings show 70 free. The figures
    // are padded to 7 characters to keep the columns straight; larger ones push the rest of the
    // line to the right.
    PrintLine(node, "|07  Land      |15" + RightAligned(N(r.land), 7) + "|07 acres (|15" +
                        N(r.land - RealmBuildings(r)) + "|07 free)        Peasants |15" +
                        RightAligned(N(r.peasants), 7));
    PrintLine(node, "|07  Food      |15" + RightAligned(N(r.food), 7) +
                        "|07 bushels                Gold     |14" + RightAligned(N(r.gold), 7));
    PrintLine(node, "|07  Soldiers  |15" + RightAligned(N(r.soldiers), 7) +
                        "|07 (barracks room |15" + N(BarracksRoom(r)) + "|07)");
    SendNewLine(node);
    PrintLine(node, "|07  Farms |15" + N(r.farms) + "|07   Markets |15" + N(r.markets) +
                        "|07   Barracks |15" + N(r.barracks) + "|07   Towers |15" + N(r.towers));
}

void ShowKingdomsMenu(Node& node) {
    SendNewLine(node);
    PrintLine(node,
              "|08[|15P|08]|07ass a month  |08[|15M|08]|07onths...  |08[|15B|08]|07uild  "
              "|08[|15R|08]|07ecruit  |08[|15E|08]|07xplore  |08[|15A|08]|07ttack");
    // The prompt hands the key to kStateKingdoms, the same state as the entry, so that state
    // serves both for arriving and for the menu keys.
    ShowPrompt(node,
               "|08[|15T|08]|07ax  |08[|15N|08]|07ews  |08[|15K|08]|07ingdoms  "
               "|08[|15H|08]|07elp  |08[|15Q|08]|07uit |08\u00bb |07",
               kStateKingdoms);
}

void HandleKingdomsMenuInput(Node& node, const std::string& key) {
    RealmPlayerRow r;
    if (!LoadPlayedRealm(node, r)) return;
    // Keys are compared in upper case, so "p" and "P" do the same.
    const std::string k = UpperAscii(key);
    if (k == "P") {
        SendNewLine(node);
        // RunRealmMonth lowers turns without checking them, so the check has to be made here,
        // before the call.
        if (r.turns > 0) {
            RunRealmMonth(node, r, false);
            SaveRealm(r);
        } else {
            PrintLine(node, "|12The day's months are spent: come back tomorrow.");
        }
        PressAKey(node, kStateKingdomsStatus);
    } else if (k == "M") {
        // The number of months left is only shown as a hint. The 3 limits the length of the
        // answer, not its value.
        AskRealmQuestion(node, "months",
                         "|07Pass how many months (you have " + N(r.turns) + ")? |15", 3);
    } else if (k == "B") {
        AskRealmQuestion(node, "build",
                         "|07Build: |15F|07arms 250, |15M|07arkets 400, |15B|07arracks 300, "
                         "|15T|07owers 500 (e.g. F10)? |15",
                         6);
    } else if (k == "R") {
        AskRealmQuestion(node, "recruit",
                         "|07Recruit how many soldiers, at 15 gold (room for " +
                             N(BarracksRoom(r) - r.soldiers) + ")? |15",
                         6);
    } else if (k == "E") {
        // ExploreRealm checks the turns and gold and saves the row itself, so no SaveRealm follows
        // here as it does for P.
        ExploreRealm(node, r);
        PressAKey(node, kStateKingdomsStatus);
    } else if (k == "A") {
        AskRealmQuestion(node, "attack", "|07Attack which realm (or its ruler)? |15",
                         kRealmNameMax);
    } else if (k == "T") {
        // Two characters are enough for the highest rate, 50.
        AskRealmQuestion(node, "tax", "|07Tax rate, 0 to 50% (now " + N(r.tax) + "%)? |15", 2);
    } else if (k == "N") {
        ShowRealmChronicle(node);
    } else if (k == "K") {
        ShowRealmList(node);
    } else if (k == "H" || k == "?") {
        ShowKingdomsHelp(node);
    } else if (k == "Q" || k == "ESC") {
        GoToState(node, kStateDoors);
    } else {
        // An unknown key, or a bare Enter, draws the status and menu again.
        ShowKingdomsStatus(node);
    }
}

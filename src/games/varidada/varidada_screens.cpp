// The Varidada screens of states 52 and 53: the entry with its new day and the daily
// happenings, the village and its menu, the one input entry that reloads the warrior and
// dispatches on "wy", the village keys and the choice of a sleeping warrior to attack.
#include <string>

#include "core/text.h"
#include "games/varidada/varidada.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Carries a visit from entry to leaving. ShowVaridadaEntry makes or refreshes the warrior's row
// and sets "wyIn", a key press leads to the village, and later inputs go through
// HandleVaridadaInput to the handler for the current "wy". Handlers share one row by reference for
// that input only, so what they change must be saved before they return or redraw the village.
// VillageKey keeps the dead from the forest, shops, healer, inn and attacks, but leaves them the
// bank, the lists and the way out. LeaveVaridada ends the visit by removing "wyIn".
void VillageKey(Node& node, WyrmPlayerRow& row, const std::string& key) {
    // The length test matters because find looks for a substring: an empty key would be found at
    // place 0, and "FW" would match as well.
    if (row.alive == 0 && key.size() == 1 && std::string("FWAPHI").find(key) != std::string::npos) {
        PrintLine(node, "|CR|12The dead can't do that. |07Come back tomorrow.");
        WyrmPause(node);
        return;
    }
    if (key == "F") {
        ShowWyrmForest(node, row);
    } else if (key == "W" || key == "A") {
        ShowWyrmShop(node, row, key == "A");
    } else if (key == "H") {
        ShowWyrmHealer(node, row);
    } else if (key == "B") {
        ShowWyrmBank(node, row);
    } else if (key == "I") {
        ShowWyrmInn(node, row);
    } else if (key == "S") {
        ShowWyrmStats(node, row);
        WyrmPause(node);
    } else if (key == "N") {
        ShowWyrmTitle(node, "the daily happenings");
        ShowWyrmNews(node, 18);
        WyrmPause(node);
    } else if (key == "L") {
        ShowWyrmWarriors(node, false);
        WyrmPause(node);
    } else if (key == "V") {
        ShowWyrmHeroes(node);
        WyrmPause(node);
    } else if (key == "P") {
        // The player fight is only checked here. AttackChoice takes it off once a victim is
        // accepted, so looking at the list costs nothing.
        if (row.pfights < 1) {
            PrintLine(node, "|CR|07You've no player fights left today.");
            WyrmPause(node);
            return;
        }
        // Drawing the list also fills "wls" and the "wl" entries, which AttackChoice needs for the
        // next input.
        ShowWyrmWarriors(node, true);
        node.vars["wy"] = "attack";
        AskLine(node, "|07Attack which number (Enter: nobody)? |15", kStateVaridada, 2, "");
    } else if (key == "Q" || key == "ESC") {
        PrintLine(node, "|CR|07You lie down in the fields to sleep. |08(Sleep well...)");
        LeaveVaridada(node);
    } else {
        DrawWyrmVillage(node);
    }
}

// Turns the typed number into a user id through the variables the list left, then loads that
// warrior afresh, since much may have changed while the caller was choosing. Each refusal returns
// before the row is touched, so it costs no player fight.
void AttackChoice(Node& node, WyrmPlayerRow& row, const std::string& line) {
    const int64_t n = TypedNumber(line);
    // An empty list has set "wls" to 0, so no number gets past this test.
    if (n < 1 || n > VarInt(node, "wls")) {
        DrawWyrmVillage(node);
        return;
    }
    const int64_t target = VarInt(node, "wl" + std::to_string(n));
    if (target == row.user) {
        PrintLine(node, "|07You can't attack yourself.");
        WyrmPause(node);
        return;
    }
    // A warrior whose row went since the list was drawn is no longer on it.
    WyrmPlayerRow them;
    if (!LoadWyrmPlayer(target, them)) {
        DrawWyrmVillage(node);
        return;
    }
    // Without this a warrior who died on an earlier day would still be refused as dead. The new
    // day is counted in memory only, and the same copy is then used to set up the foe.
    StartWyrmDay(them);
    std::string refusal;
    // Being awake is looked up among the nodes, as the row doesn't hold it. It is tested first, so
    // a warrior who is awake gets that reason whatever the row says.
    if (WyrmNodeOfUser(target) != 0) {
        refusal =
            "|07" + them.name + " is awake and in the village: you can only catch them asleep.";
    } else if (them.atinn == 1) {
        refusal = "|07" + them.name + " is safe in a room at the inn.";
    } else if (them.alive == 0) {
        refusal = "|07" + them.name + " is already dead today.";
    }
    if (!refusal.empty()) {
        PrintLine(node, refusal);
        WyrmPause(node);
        return;
    }
    // The fight is paid for and saved before it begins, so hanging up in the middle doesn't give
    // it back.
    --row.pfights;
    SaveWyrmPlayer(row);
    SendNewLine(node);
    PrintLine(node, "|14You creep up on " + them.name + ", asleep in the fields...");
    // The victim's row is local to this call, so what later turns need of the foe has to be put in
    // the node's variables.
    SetUpWyrmSleeper(node, them);
    ShowWyrmFightHeader(node, row);
}
}  // namespace

void ShowVaridadaEntry(Node& node) {
    node.vars["quiet"] = "1";
    // Guests leave before "wyIn" is set, so they never count as being in the village.
    if (node.userId == 0) {
        ShowTitleBar(node, "Varidada");
        PrintLine(node, "|07Guests can't play Varidada: join the BBS (it's free) and come back.");
        PressAKey(node, kStateDoors);
        return;
    }
    ClearScreen(node);
    std::string title = "  W Y R M W O O D";
    // Padded with spaces so that the gradient runs across 79 columns and not just behind the
    // letters.
    title.resize(79, ' ');
    PrintGradient(node, title, 0x2E8B3A, 0x081A0C, 15, 2, false, 0xFFFFFF);
    ResetAttributes(node);
    SendNewLine(node);
    PrintLine(node, "|02  A game of swords, gold and one very old Wyrm. |08(Built into Orvik.)");
    SendNewLine(node);
    WyrmPlayerRow row;
    if (!LoadWyrmPlayer(node.userId, row)) {
        NewWyrmPlayer(node, row);
        // The result is not needed here, because a new row is saved in any case. The save comes
        // before the news, so the happenings don't name a warrior who has no row yet.
        StartWyrmDay(row);
        SaveWyrmPlayer(row);
        AddWyrmNews("|15" + row.name + "|07 came to Varidada for the first time.");
        PrintLine(
            node,
            "|07You wake in the village square with |1450 gold|07 and a head full of stories");
        PrintLine(node, "|07about the |12Wyrm|07.");
        PrintLine(node, "|07Fight in the forest, grow strong, and one day slay it.");
        SendNewLine(node);
    } else if (StartWyrmDay(row)) {
        SaveWyrmPlayer(row);
        PrintLine(node, "|10A new day! |07Your fights are back and your wounds have healed.");
        SendNewLine(node);
    }
    // Coming back gives up the room, and this is saved at once: a warrior who later quits to the
    // fields is no longer protected by the inn. It follows the new-day step, so one entry can
    // report both.
    if (row.atinn == 1) {
        PrintLine(node, "|07You come down from your room at the inn.");
        row.atinn = 0;
        SaveWyrmPlayer(row);
    }
    PrintLine(node, "|11Daily happenings");
    ShowWyrmNews(node, 8);
    // From here on other callers see the warrior in the village, and AttackChoice refuses an
    // attack as long as the variable stays.
    node.vars["wyIn"] = "1";
    PressAKey(node, kStateVaridadaVillage);
}

void ShowVaridadaVillage(Node& node) {
    if (node.userId == 0) {
        GoToState(node, kStateDoors);
        return;
    }
    DrawWyrmVillage(node);
}

// Used both for quitting and when the row can't be loaded. If "wyIn" stayed set, the caller would
// still be listed in the village while using other parts of the board.
void LeaveVaridada(Node& node) {
    node.vars.erase("wyIn");
    GoToState(node, kStateDoors);
}

void DrawWyrmVillage(Node& node) {
    WyrmPlayerRow row;
    // Loads the row again instead of taking one from the caller, so the status line shows what is
    // saved; a change not yet stored would be missing from it.
    if (!LoadWyrmPlayer(node.userId, row)) {
        LeaveVaridada(node);
        return;
    }
    ShowWyrmTitle(node, "the village");
    ShowWyrmStatusLine(node, row);
    std::string others;
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        const Node& other = Nodes[i];
        // Leaves out the caller's own node, free slots and callers who are elsewhere on the board.
        if (i == node.number || !other.inUse || Var(other, "wyIn").empty()) continue;
        others += (others.empty() ? "" : ", ") + other.handle;
    }
    if (!others.empty()) PrintLine(node, "|08 In the village too: |13" + others);
    SendNewLine(node);
    if (row.alive == 0) {
        PrintLine(node, "|12You are dead. |07Your spirit drifts about the village until tomorrow.");
        SendNewLine(node);
    }
    static const char* const kMenu[][2] = {
        {"F", "the Forest"},
        {"H", "the Healer"},
        {"W", "Weapons (Grimbold's)"},
        {"A", "Armour (Hilda's)"},
        {"B", "the Bank"},
        {"I", "the Inn"},
        {"P", "attack a Player"},
        {"N", "the Daily happenings"},
        {"L", "the List of warriors"},
        {"V", "the Hall of Heroes"},
        {"S", "your Stats"},
        {"Q", "Quit (sleep in the fields)"},
    };
    // Each step prints two neighbouring entries on one line, F with H first. The limit is the
    // number of entries in kMenu, which must stay even, and both have to change together.
    for (size_t i = 0; i < 12; i += 2) {
        PrintWyrmMenuItem(node, kMenu[i][0], kMenu[i][1]);
        PrintWyrmMenuItem(node, kMenu[i + 1][0], kMenu[i + 1][1]);
        SendNewLine(node);
    }
    SendNewLine(node);
    // Set along with the prompt, so the next line typed goes to VillageKey and not to the place
    // the caller came from.
    node.vars["wy"] = "town";
    ShowPrompt(node, "|02The village |08\u00bb |07", kStateVaridada);
}

void HandleVaridadaInput(Node& node, const std::string& input) {
    const std::string key = UpperAscii(input);
    WyrmPlayerRow row;
    if (!LoadWyrmPlayer(node.userId, row)) {
        LeaveVaridada(node);
        return;
    }
    // A visit can run past midnight, so each input may start the new day. It is saved before the
    // dispatch because DrawWyrmVillage and later inputs read the stored row.
    if (StartWyrmDay(row)) SaveWyrmPlayer(row);
    // A copy is compared, since the handlers set "wy" to the next sub-screen while they run.
    const std::string wy = Var(node, "wy");
    if (wy == "town") {
        VillageKey(node, row, key);
    } else if (wy == "forest") {
        HandleWyrmForestKey(node, row, key);
    } else if (wy == "buy0" || wy == "buy1") {
        // Both shops share one handler: the last character of "buy0" or "buy1" tells weapons from
        // armour.
        HandleWyrmBuy(node, row, wy == "buy1", key);
    } else if (wy == "heal") {
        HandleWyrmHealerKey(node, row, key);
    } else if (wy == "healsome") {
        HandleWyrmHealSome(node, row, key);
    } else if (wy == "bank") {
        HandleWyrmBankKey(node, key);
    } else if (wy == "deposit" || wy == "withdraw") {
        HandleWyrmBankAmount(node, row, wy == "deposit", key);
    } else if (wy == "inn") {
        HandleWyrmInnKey(node, row, key);
    } else if (wy == "fight") {
        HandleWyrmFightKey(node, row, key);
    } else if (wy == "attack") {
        AttackChoice(node, row, key);
    } else {
        // Also takes the "x" of WyrmPause and an unset "wy", so an input without a sub-screen
        // leads back to the village.
        DrawWyrmVillage(node);
    }
}

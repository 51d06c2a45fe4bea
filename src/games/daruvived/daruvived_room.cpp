// Daruvived's waiting room and keys (daruvived.h): seating at one of the four wells, the room's
// lines with the best solo scores and the most wins, and the moves while a game is on.
#include <cstring>

#include "core/text.h"
#include "core/utf8.h"
#include "games/daruvived/daruvived.h"
#include "games/menu/scores.h"
#include "games/realtime/realtime.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {

// The well the node sits at, or -1.
int NodeWell(const Node& node) {
    // A freed well keeps its old node number, so used must be tested as well, or a caller could be
    // matched to a seat already given up.
    for (int w = 0; w < kBrickWellCount; ++w)
        if (Daruvived.wells[w].used && Daruvived.wells[w].node == node.number) return w;
    return -1;
}

// Seats the node at the first free well; -1 when all four are used.
int TakeWell(Node& node) {
    for (int w = 0; w < kBrickWellCount; ++w) {
        BrickWell& well = Daruvived.wells[w];
        if (well.used) continue;
        // Starts from a blank well so that nothing of the last occupant's game, such as the score,
        // carries over.
        well = BrickWell{};
        well.used = true;
        well.node = node.number;
        well.name = node.handle.empty() ? "Guest" : node.handle;
        // This caller's screen shows none of what the last viewer saw. Marking the cells of all
        // four wells unknown makes the next drawing send them again.
        std::memset(Daruvived.ShownCells[w], kUnknownCell, sizeof Daruvived.ShownCells[w]);
        return w;
    }
    return -1;
}

void Refuse(Node& node, const char* text) {
    RefuseRealtimeGame(node, "Daruvived", text);
}

void GameKey(int w, const std::string& key) {
    // Keys do nothing during the countdown, after the finish, or once this well is out while
    // others play on.
    if (Daruvived.brickPhase != kBrickPlaying || !Daruvived.wells[w].playing) return;
    BrickWell& well = Daruvived.wells[w];
    if (key == "LEFT" || key == "A" || key == "4") {
        MoveBrickSideways(well, -1);
    } else if (key == "RIGHT" || key == "D" || key == "6") {
        MoveBrickSideways(well, 1);
    } else if (key == "UP" || key == "X" || key == "W" || key == "8") {
        TurnBrick(well, 1);
    } else if (key == "Z") {
        // Three turns on come to one turn back, so Z turns the piece the opposite way to UP.
        TurnBrick(well, 3);
    } else if (key == "DOWN" || key == "S" || key == "2") {
        // Moving down and dropping take all the wells and the solo flag, as the lock in TickFalls
        // does, because a landing piece can complete rows and send rubble to the others.
        BrickDownARow(Daruvived.wells, w, Daruvived.solo);
    } else if (key == " ") {
        DropBrick(Daruvived.wells, w, Daruvived.solo);
    }
}

}  // namespace

void ShowDaruvivedRoom(Node& node) {
    // Tested before a well is taken, so a refused caller never holds a seat.
    if (node.cols < 80 || node.rows < 24 || !node.ansi) {
        // A seated caller whose screen shrank gives up the well, or the games keep drawing on
        // a caller who is elsewhere.
        if (NodeWell(node) >= 0) LeaveDaruvived(node);
        Refuse(node, "|07Daruvived needs an ANSI terminal 80 by 24 or bigger.");
        return;
    }
    // The room is shown again after unknown keys and after each game, so a seat already held is
    // kept; otherwise one caller could fill several wells.
    int own = NodeWell(node);
    if (own < 0) own = TakeWell(node);
    if (own < 0) {
        Refuse(node, "|07Four are playing already: try again in a minute.");
        return;
    }
    // Must be set once the well is taken: FreeGoneWells frees a well whose node has no "bkIn", so
    // the seat would be lost at the next tick.
    node.vars["bkIn"] = "room";
    node.vars["quiet"] = "1";
    SetCursorVisible(node, true);
    ShowTitleBar(node, "Daruvived: the waiting room");
    PrintLine(node, "|07Falling blocks, for up to four at once. Fill a row and it goes; fill two,");
    PrintLine(node, "|07three or four at once and rows of rubble come up in everyone else's well.");
    PrintLine(node, "|07The last one still playing wins. On your own, play for a high score.");
    SendNewLine(node);
    PrintLine(node, "|11Playing:");
    for (int w = 0; w < kBrickWellCount; ++w) {
        const BrickWell& well = Daruvived.wells[w];
        if (!well.used) continue;
        PrintLine(node, "  |14" + FitChars(well.name, 20) +
                            (w == own ? std::string("|08(you)")
                                      : "|08(node " + std::to_string(well.node) + ")"));
    }
    // A caller who sits down now waits, because pieces are dealt only in StartDaruvivedGame, to
    // the wells in use at that moment. The finished phase gets no such line, as that game is
    // already over.
    if (Daruvived.brickPhase == kBrickCountdown || Daruvived.brickPhase == kBrickPlaying)
        PrintLine(node, "|14A game is on: you're in the next one.");
    SendNewLine(node);
    PrintLine(node, "|11Best scores on your own:");
    // Grouped by name, so a player with many good games takes one line, with the best of them.
    PrintRoomScoreRows(node,
                       "SELECT name, MAX(score) FROM scores WHERE game = 'daruvived' GROUP BY name "
                       "ORDER BY 2 DESC LIMIT 3");
    PrintLine(node, "|11Most games won:");
    PrintRoomScoreRows(node,
                       "SELECT name, COUNT(*) FROM scores WHERE game = 'daruvived-wins' GROUP BY "
                       "name ORDER BY 2 DESC LIMIT 3");
    SendNewLine(node);
    ShowPrompt(node, "|08[|15S|08]|07tart  |08[|15Q|08]|07uit |08» |07", kStateDaruvived);
}

void HandleDaruvivedInput(Node& node, const std::string& typed) {
    const std::string key = UpperAscii(typed);
    const int w = NodeWell(node);
    // The tick may have freed the well since the last key. Going back to the doors also keeps -1
    // from being used as a well index below.
    if (w < 0) {
        GoToState(node, kStateDoors);
        return;
    }
    // The caller's own "bkIn" decides, not the phase: someone waiting while others play still has
    // the room's keys, and "A" redraws the room instead of moving a piece.
    if (Var(node, "bkIn") != "game") {
        // Only an idle board can start. During another game, or in the seconds after one, "S"
        // falls through to the last branch and just shows the room again.
        if (key == "S" && Daruvived.brickPhase == kBrickIdle) {
            StartDaruvivedGame();
        } else if (key == "Q" || key == "ESC") {
            LeaveDaruvived(node);
            GoToState(node, kStateDoors);
        } else {
            ShowDaruvivedRoom(node);
        }
        return;
    }
    if (key == "Q" || key == "ESC") {
        // The well is freed before the caller moves on, so the next tick no longer counts or draws
        // it, and a game for two ends with the other player as winner.
        LeaveDaruvived(node);
        SetCursorVisible(node, true);
        GoToState(node, kStateDoors);
        return;
    }
    GameKey(w, key);
}

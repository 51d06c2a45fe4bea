// Zazi Rarirav's waiting room and keys (gridrunners.h): seating, the room's lines with the most
// rounds won, computer riders, the start, and the direction keys while the arena is shown.
#include "core/text.h"
#include "core/utf8.h"
#include "games/gridrunners/gridrunners.h"
#include "games/menu/scores.h"
#include "games/realtime/realtime.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {

// Seats callers in the shared Arena and turns their keys into actions. ShowRoom finds or takes a
// seat, marks the node with cyIn "room" and draws; HandleGridRunnersInput looks the seat up again
// at each key and lets cyIn decide whether the key steers or is a room command. Steering only
// stores a wish in the seat, which the next step of the round takes up. A caller without a seat is
// sent back to the doors.
int NodeSeat(const Node& node) {
    for (int i = 0; i < kRiderSeats; ++i)
        if (Arena.seats[i].used && Arena.seats[i].node == node.number) return i;
    return -1;
}

int FreeSeat() {
    for (int i = 0; i < kRiderSeats; ++i)
        if (!Arena.seats[i].used) return i;
    return -1;
}

void TakeSeat(int i, int64_t nodeNumber, const std::string& name) {
    RiderSeat& seat = Arena.seats[i];
    // Wipes whatever the last holder left. `riding` becomes false with it, so someone who sits
    // down during a round is not part of it until StartGridRound places them.
    seat = RiderSeat{};
    seat.used = true;
    seat.node = nodeNumber;
    seat.name = name;
    seat.colour = RiderColour(i);
}

void Refuse(Node& node, const char* text) {
    RefuseRealtimeGame(node, "Zazi Rarirav", text);
}

// The room with an optional line just above the prompt (a refusal the caller must still see
// once the room is drawn again).
void DrawRoom(Node& node, int own, const std::string& note) {
    ShowTitleBar(node, "Zazi Rarirav: the waiting room");
    PrintLine(node, "|07Ride the grid, leave a wall behind you, and make everyone else hit one.");
    PrintLine(node,
              "|07The last one riding wins. Turn with the |15arrow keys|07 (or |15W A S D|07).");
    SendNewLine(node);
    PrintLine(node, "|11On the grid now:");
    for (int i = 0; i < kRiderSeats; ++i) {
        const RiderSeat& seat = Arena.seats[i];
        if (!seat.used) continue;
        SetColour(node, seat.colour, 0);
        EmitText(node, "  ██ ");
        SetColour(node, 15, 0);
        std::string who = " |08(node " + std::to_string(seat.node) + ")";
        if (seat.node == 0) who = " |08(computer)";
        // Tested last so that it replaces the node number on the caller's own line.
        if (i == own) who = " |08(you)";
        PrintLine(node, seat.name + who);
    }
    if (Arena.phase == kGridCountdown || Arena.phase == kGridRiding)
        PrintLine(node, "|14A round is on: you're in the next one.");
    SendNewLine(node);
    PrintLine(node, "|11Most rounds won:");
    // Every win by a caller adds one row to `scores`, so counting rows per name counts rounds won;
    // ORDER BY 2 sorts by that count.
    PrintRoomScoreRows(node,
                       "SELECT name, COUNT(*) FROM scores WHERE game = 'cycles' GROUP BY name "
                       "ORDER BY 2 DESC LIMIT 5");
    SendNewLine(node);
    if (!note.empty()) PrintLine(node, note);
    ShowPrompt(node,
               "|08[|15S|08]|07tart a round  |08[|15B|08]|07 add a computer rider  "
               "|08[|15Q|08]|07uit |08» |07",
               kStateGridRunners);
}

void ShowRoom(Node& node, const std::string& note) {
    // The arena reaches column 79 and its status line row 23, so anything smaller could not hold
    // it.
    if (node.cols < 80 || node.rows < 24 || !node.ansi) {
        // A seated caller whose screen shrank gives up the seat, or the rounds keep drawing on
        // a caller who is elsewhere.
        if (NodeSeat(node) >= 0) LeaveGridRunners(node);
        Refuse(node, "|07Zazi Rarirav needs an ANSI terminal 80 by 24 or bigger.");
        return;
    }
    // A caller already seated keeps that seat, so drawing the room again never takes a second one.
    int own = NodeSeat(node);
    if (own < 0) {
        own = FreeSeat();
        if (own < 0) {
            Refuse(node, "|07The grid is full: try again in a minute.");
            return;
        }
        TakeSeat(own, node.number, node.handle.empty() ? "Guest" : node.handle);
    }
    // Needed as soon as the seat is taken: the tick frees a caller's seat when cyIn is empty.
    node.vars["cyIn"] = "room";
    node.vars["quiet"] = "1";
    // Starting a round hides the cursor, so coming back to the room has to show it again.
    SetCursorVisible(node, true);
    DrawRoom(node, own, note);
}

void SteerKey(RiderSeat& seat, const std::string& key) {
    struct KeyTurn {
        const char* key;
        int dx, dy;
    };
    static const KeyTurn kTurns[] = {
        {"UP", 0, -1},   {"W", 0, -1}, {"8", 0, -1}, {"DOWN", 0, 1},  {"S", 0, 1}, {"2", 0, 1},
        {"LEFT", -1, 0}, {"A", -1, 0}, {"4", -1, 0}, {"RIGHT", 1, 0}, {"D", 1, 0}, {"6", 1, 0},
    };
    for (const KeyTurn& t : kTurns) {
        if (key != t.key) continue;
        // Only the wish changes here, so of several keys between two steps the last one counts. A
        // reversal is stored as well; StepGridRound passes over it.
        seat.wantDx = t.dx;
        seat.wantDy = t.dy;
        return;
    }
}

}  // namespace

void ShowGridRunnersRoom(Node& node) {
    ShowRoom(node, "");
}

void HandleGridRunnersInput(Node& node, const std::string& typed) {
    const std::string key = UpperAscii(typed);
    const int own = NodeSeat(node);
    if (own < 0) {
        GoToState(node, kStateDoors);
        return;
    }
    // This has to be settled before the room's commands, because S means down in the arena but
    // starts a round in the room. Riders who have crashed stay in this mode until the room
    // returns.
    if (Var(node, "cyIn") == "game") {
        if (key == "Q" || key == "ESC") {
            LeaveGridRunners(node);
            SetCursorVisible(node, true);
            GoToState(node, kStateDoors);
            return;
        }
        SteerKey(Arena.seats[own], key);
        return;
    }
    if (key == "S") {
        // While a round is in any phase, its finish included, S just draws the room again.
        if (Arena.phase != kGridIdle) {
            ShowRoom(node, "");
        } else if (CountRiders(false) >= 2) {
            // No ShowRoom here: StartGridRound draws the arena for every seated caller, this one
            // included.
            StartGridRound();
        } else {
            ShowRoom(node,
                     "|12Two riders at least: wait for someone, or add a computer rider (B).");
        }
    } else if (key == "B") {
        const int seat = FreeSeat();
        // Node 0 marks a computer rider, and the name follows the seat, so no two computer riders
        // share one. With all eight seats taken the key only redraws the room.
        if (seat >= 0) TakeSeat(seat, 0, ComputerRiderName(seat));
        ShowRoom(node, "");
    } else if (key == "Q" || key == "ESC") {
        // Gives up the seat first; if this was the last caller, the computer riders go as well.
        LeaveGridRunners(node);
        GoToState(node, kStateDoors);
    } else {
        ShowRoom(node, "");
    }
}

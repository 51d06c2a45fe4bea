// Daruvived's game: the globals, the start, the tick, the end and leaving (daruvived.h).
#include <algorithm>
#include <cstring>
#include <limits>

#include "games/daruvived/daruvived.h"
#include "games/menu/scores.h"
#include "games/realtime/realtime.h"
#include "platform/clock.h"

// All four wells share one phase, which goes from idle through countdown, playing and finished
// back to idle. brickPhaseStartMs is set at the start of the countdown and again at the finish, so
// during play it still holds the countdown's start.
DaruvivedGame Daruvived;

namespace {

constexpr int64_t kBackToRoomMs = 4000;

// Runs first in each tick, before wells are counted, so a caller who drops out of a game for two
// leaves one well playing and TickFalls ends the game in the same pass.
void FreeGoneWells() {
    for (BrickWell& well : Daruvived.wells) {
        if (!well.used) continue;
        Node* node = BrickWellNode(well);
        if (node && !Var(*node, "bkIn").empty()) continue;
        well.used = false;
        well.playing = false;
    }
}

int64_t CountPlayingWells() {
    int64_t n = 0;
    for (const BrickWell& well : Daruvived.wells) n += well.used && well.playing;
    return n;
}

void TickCountdown(int64_t now) {
    const int64_t s = CountdownSecondsLeft(Daruvived.brickPhaseStartMs, now);
    // The tick may run many times a second: the message and the redraw go out only when the number
    // changes.
    if (s == Daruvived.brickCountdownShown) return;
    Daruvived.brickCountdownShown = s;
    TellBrickPlayers(s > 0 ? "|15Get ready... |14" + std::to_string(s) : "|10Go!");
    RedrawEveryBrickViewer();
    if (s > 0) return;
    Daruvived.brickPhase = kBrickPlaying;
    // The fall clocks start at "Go!", or the seconds of the countdown would count towards the
    // first fall.
    for (BrickWell& well : Daruvived.wells) well.lastFallMs = now;
}

void TickFalls(int64_t now) {
    for (int w = 0; w < kBrickWellCount; ++w) {
        BrickWell& well = Daruvived.wells[w];
        if (!well.used || !well.playing || now - well.lastFallMs < DaruvIvedInterval(well))
            continue;
        // Set to now, not moved on by one interval, so a late tick drops a piece one row and
        // missed rows aren't made up. With an interval of 500, a last fall at 1000 and a tick at
        // 2200, the piece falls once and is next due at 2700.
        well.lastFallMs = now;
        if (BrickFits(well, well.piece, well.rotation, well.x, well.y + 1)) {
            ++well.y;
            well.changed = true;
        } else {
            LockBrickPiece(Daruvived.wells, w, Daruvived.solo);
        }
    }
    const bool changed = std::any_of(std::begin(Daruvived.wells), std::end(Daruvived.wells),
                                     [](const BrickWell& w) { return w.used && w.changed; });
    // One changed well redraws every viewer, since each also sees the others' wells. The flags are
    // cleared only after the drawing, and for all wells together.
    if (changed) {
        RedrawEveryBrickViewer();
        for (BrickWell& well : Daruvived.wells) well.changed = false;
    }
    const int64_t playing = CountPlayingWells();
    // With several players the game stops while the last one still has playing set, which is how
    // EndDaruvivedGame finds the winner. Solo play goes on until that well is out too.
    if (Daruvived.solo ? playing == 0 : playing <= 1) EndDaruvivedGame();
}

}  // namespace

Node* BrickWellNode(const BrickWell& well) {
    return well.used ? RealtimeCallerNode(well.node) : nullptr;
}

void ResetDaruvived() {
    Daruvived = DaruvivedGame{};
}

int64_t CountBrickWells() {
    int64_t n = 0;
    for (const BrickWell& well : Daruvived.wells) n += well.used;
    return n;
}

void StartDaruvivedGame() {
    // Decided once, from the wells seated now: a game for two stays a contest when one of them
    // leaves, and the other wins it.
    Daruvived.solo = CountBrickWells() == 1;
    for (int w = 0; w < kBrickWellCount; ++w) {
        BrickWell& well = Daruvived.wells[w];
        if (!well.used) continue;
        StartBrickWell(well);
        if (Node* node = BrickWellNode(well)) {
            node->vars["bkIn"] = "game";
            DrawDaruvivedScreen(*node, w);
        }
    }
    Daruvived.brickPhase = kBrickCountdown;
    Daruvived.brickPhaseStartMs = TickMs();
    // No number shown at the start of a countdown equals this, so the first tick announces one.
    Daruvived.brickCountdownShown = -99;
}

void TickDaruvived() {
    FreeGoneWells();
    // With nobody seated the game is dropped without EndDaruvivedGame, so no result is saved.
    if (CountBrickWells() == 0) {
        Daruvived.brickPhase = kBrickIdle;
        return;
    }
    const int64_t now = TickMs();
    if (Daruvived.brickPhase == kBrickCountdown) TickCountdown(now);
    // The same pass as "Go!": the pieces dealt at the start show at once.
    if (Daruvived.brickPhase == kBrickPlaying) TickFalls(now);
    if (Daruvived.brickPhase == kBrickFinished &&
        now - Daruvived.brickPhaseStartMs > kBackToRoomMs) {
        // Idle again, so "S" can start the next game. Showing the room sets each caller's "bkIn"
        // back to "room", which turns their keys from the pieces to the menu.
        Daruvived.brickPhase = kBrickIdle;
        for (BrickWell& well : Daruvived.wells) {
            Node* node = BrickWellNode(well);
            if (node) ShowDaruvivedRoom(*node);
        }
    }
}

int64_t DaruvivedNextDueMs() {
    const int64_t now = TickMs();
    const int64_t start = Daruvived.brickPhaseStartMs;
    switch (Daruvived.brickPhase) {
        case kBrickCountdown:
            return NextCountdownChangeMs(start, now);
        case kBrickPlaying: {
            int64_t due = std::numeric_limits<int64_t>::max();
            for (const BrickWell& well : Daruvived.wells) {
                if (!well.used || !well.playing) continue;
                // A well waiting to be redrawn is due at once; otherwise the earliest fall counts.
                // Last falls at 5000 and 5200 with intervals of 800 and 500 give 5800 and 5700, so
                // the answer is 5700.
                due = std::min(due, well.changed ? now : well.lastFallMs + DaruvIvedInterval(well));
            }
            return due;
        }
        case kBrickFinished:
            // The extra millisecond matches the ">" in TickDaruvived: a game finished at 10000
            // isn't past the wait at 14000, but is at 14001.
            return start + kBackToRoomMs + 1;
        default:
            return std::numeric_limits<int64_t>::max();
    }
}

void EndDaruvivedGame() {
    Daruvived.brickPhase = kBrickFinished;
    Daruvived.brickPhaseStartMs = TickMs();
    std::string text;
    if (Daruvived.solo) {
        for (const BrickWell& well : Daruvived.wells) {
            if (!well.used) continue;
            text = "|14Game over: |15" + std::to_string(well.score) + "|14 points, " +
                   std::to_string(well.rows) + " rows.";
            const Node* node = BrickWellNode(well);
            if (node && well.score > 0)
                AddScoreRow("daruvived", node->userId, well.name, well.score);
        }
    } else {
        // TickFalls calls this with one well playing at most. None is left when the last wells go
        // out in the same pass, and that is the draw.
        const BrickWell* winner = nullptr;
        for (const BrickWell& well : Daruvived.wells)
            if (well.used && well.playing) winner = &well;
        if (!winner) {
            text = "|12Everyone's out at once: a draw.";
        } else {
            text = "|14" + winner->name + " is the last one standing!";
            if (const Node* node = BrickWellNode(*winner))
                AddScoreRow("daruvived-wins", node->userId, winner->name, 1);
        }
    }
    TellBrickPlayers(text + "  |08(the waiting room in a moment)");
}

void LeaveDaruvived(Node& node) {
    for (BrickWell& well : Daruvived.wells) {
        if (!well.used || well.node != node.number) continue;
        well.playing = false;
        well.used = false;
    }
    node.vars.erase("bkIn");
    // The last caller to leave resets the phase here, so someone who sits down before the next
    // tick can start at once. If others remain, the tick decides whether their game is over.
    if (CountBrickWells() == 0) Daruvived.brickPhase = kBrickIdle;
}

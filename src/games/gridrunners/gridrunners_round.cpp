// Zazi Rarirav's rounds (gridrunners.h): the arena globals, the start places, one step of every
// rider at once, the computer's steering, the end, leaving and the tick.
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/random.h"
#include "games/gridrunners/gridrunners.h"
#include "games/menu/scores.h"
#include "games/realtime/realtime.h"
#include "platform/clock.h"
#include "terminal/output.h"

// Carries the one shared Arena through idle, countdown, riding and finished. StartGridRound lays
// out the grid and riders, and TickGridRunners then drives everything by the clock: it announces
// the countdown, calls StepGridRound at each interval, ends the round when fewer than two still
// ride, and returns the callers to the room. GridRunnersNextDueMs mirrors the tick's time tests,
// so the two must change together. Seats of callers who have gone are freed before each tick's
// work.
GridRunnersArena Arena;

namespace {

constexpr int64_t kSeatColours[kRiderSeats] = {12, 10, 14, 11, 13, 9, 15, 3};
constexpr const char* kComputerNames[kRiderSeats] = {"Volta", "Sparky", "Neon",  "Cobalt",
                                                     "Flux",  "Ion",    "Quark", "Pulse"};
// One cell every 110 ms is about nine cells a second.
constexpr int64_t kStepMs = 110;
constexpr int64_t kBackToRoomMs = 3500;
constexpr int kLookAhead = 12;

uint8_t Cell(int x, int y) {
    // Everything outside the grid reads as wall, so look-ahead and steps need no bounds checks of
    // their own.
    if (x < 0 || y < 0 || x >= kArenaWidth || y >= kArenaHeight) return kArenaWall;
    return Arena.ArenaGrid[y][x];
}

// Empty cells in a straight line from the one next to the head, at most kLookAhead.
int FreeCells(const RiderSeat& s, int dx, int dy) {
    int n = 0;
    for (int x = s.x + dx, y = s.y + dy; n < kLookAhead && Cell(x, y) == 0; x += dx, y += dy) ++n;
    return n;
}

void FreeAllSeats() {
    // Takes the computer riders out too. The grid and round number are left alone; StartGridRound
    // clears the one and raises the other.
    for (RiderSeat& seat : Arena.seats) seat = RiderSeat{};
    Arena.phase = kGridIdle;
}

void FreeGoneSeats() {
    bool freed = false;
    for (RiderSeat& seat : Arena.seats) {
        if (!seat.used || seat.node == 0) continue;
        Node* node = SeatNode(seat);
        // Being on the line is not enough: a caller without cyIn has gone elsewhere, and drawing
        // must not follow them there.
        if (node && !Var(*node, "cyIn").empty()) continue;
        seat = RiderSeat{};
        freed = true;
    }
    if (freed && CountHumanRiders() == 0) FreeAllSeats();
}

}  // namespace

void ResetGridRunners() {
    Arena = GridRunnersArena{};
}

int64_t RiderColour(int seat) {
    // The mask keeps the index within the eight entries, so 8 wraps to 0; it is tied to
    // kRiderSeats being 8.
    return kSeatColours[seat & 7];
}

const char* ComputerRiderName(int seat) {
    return kComputerNames[seat & 7];
}

Node* SeatNode(const RiderSeat& seat) {
    return seat.used ? RealtimeCallerNode(seat.node) : nullptr;
}

int64_t CountRiders(bool ridingOnly) {
    int64_t n = 0;
    for (const RiderSeat& seat : Arena.seats) n += seat.used && (!ridingOnly || seat.riding);
    return n;
}

int64_t CountHumanRiders() {
    int64_t n = 0;
    // Counts seats, not live calls, so a caller who has hung up still counts until FreeGoneSeats
    // has run.
    for (const RiderSeat& seat : Arena.seats) n += seat.used && seat.node != 0;
    return n;
}

void StartGridRound() {
    for (int y = 0; y < kArenaHeight; ++y) {
        for (int x = 0; x < kArenaWidth; ++x) {
            const bool border = x == 0 || y == 0 || x == kArenaWidth - 1 || y == kArenaHeight - 1;
            Arena.ArenaGrid[y][x] = border ? kArenaWall : 0;
        }
    }
    ++Arena.roundNumber;
    // Counts used seats only, so the start places fill without gaps: riders in seats 0, 3 and 5
    // get places 0, 1 and 2.
    int k = 0;
    for (int i = 0; i < kRiderSeats; ++i) {
        RiderSeat& s = Arena.seats[i];
        if (!s.used) continue;
        // Places 0 to 3 start from the left, right, bottom and top, heading inwards. The second
        // four are shifted by q = 1: place 0 is (6, 3) and place 4 is (6, 9).
        const int q = k / 4;
        switch (k % 4) {
            case 0:
                s.x = 6, s.y = 3 + 6 * q, s.dx = 1, s.dy = 0;
                break;
            case 1:
                s.x = 71, s.y = 16 - 6 * q, s.dx = -1, s.dy = 0;
                break;
            case 2:
                s.x = 30 - 4 * q, s.y = 17, s.dx = 0, s.dy = -1;
                break;
            default:
                s.x = 46 + 4 * q, s.y = 2, s.dx = 0, s.dy = 1;
                break;
        }
        // Clears a wish left from the last round, though keys pressed during the countdown still
        // set a new one.
        s.wantDx = s.dx;
        s.wantDy = s.dy;
        s.riding = true;
        Arena.ArenaGrid[s.y][s.x] = static_cast<uint8_t>(i + 1);
        ++k;
    }
    Arena.phase = kGridCountdown;
    Arena.phaseStartMs = TickMs();
    Arena.countdownShown = -1;
    // A loop of its own, after all riders are placed, so that every screen shows all the start
    // cells.
    for (const RiderSeat& seat : Arena.seats) {
        Node* node = SeatNode(seat);
        if (!node) continue;
        node->vars["cyIn"] = "game";
        SetCursorVisible(*node, false);
        DrawArena(*node);
    }
}

void SteerComputerRider(int seat) {
    RiderSeat& s = Arena.seats[seat];
    // With four free cells ahead it normally keeps straight on; the random draw now and then makes
    // it weigh a turn anyway, so its path is less regular.
    if (FreeCells(s, s.dx, s.dy) >= 4 && Random(0, 30) != 0) {
        s.wantDx = s.dx;
        s.wantDy = s.dy;
        return;
    }
    // Straight on and the two quarter turns: heading (1, 0) gives (0, 1) and (0, -1). Turning back
    // is not offered.
    const int options[3][2] = {{s.dx, s.dy}, {-s.dy, s.dx}, {s.dy, -s.dx}};
    int64_t best = -1;
    for (const auto& d : options) {
        // A free cell is worth 10 and chance at most 5, so chance only decides between directions
        // of equal length. Even 0 beats the starting -1, so a direction is always chosen.
        const int64_t score = 10 * FreeCells(s, d[0], d[1]) + Random(0, 5);
        if (score <= best) continue;
        best = score;
        s.wantDx = d[0];
        s.wantDy = d[1];
    }
}

void StepGridRound() {
    int nextX[kRiderSeats] = {}, nextY[kRiderSeats] = {};
    bool crashed[kRiderSeats] = {};
    for (int i = 0; i < kRiderSeats; ++i) {
        RiderSeat& s = Arena.seats[i];
        if (!s.used || !s.riding) continue;
        if (s.node == 0) SteerComputerRider(i);
        // A wish to reverse is ignored and the old heading kept, as the cell behind holds the
        // rider's own trail.
        if (!(s.wantDx == -s.dx && s.wantDy == -s.dy)) {
            s.dx = s.wantDx;
            s.dy = s.wantDy;
        }
        nextX[i] = s.x + s.dx;
        nextY[i] = s.y + s.dy;
        // Judged on the grid as it was before anyone moved, so seat order gives no advantage.
        // Heads are on the grid too, so two riders face to face in adjoining cells both crash.
        crashed[i] = Cell(nextX[i], nextY[i]) != 0;
    }
    for (int i = 0; i < kRiderSeats; ++i) {
        for (int j = i + 1; j < kRiderSeats; ++j) {
            const RiderSeat& a = Arena.seats[i];
            const RiderSeat& b = Arena.seats[j];
            // Seats not riding still have (0, 0) as their next cell and would otherwise match one
            // another.
            if (!a.used || !a.riding || !b.used || !b.riding) continue;
            if (nextX[i] == nextX[j] && nextY[i] == nextY[j]) crashed[i] = crashed[j] = true;
        }
    }
    // The step's cells (a new head, or a crash mark on the last one), drawn below on every
    // seated caller in one go.
    struct StepCell {
        int x, y;
        int64_t colour;
        char32_t character;
    };
    StepCell cells[kRiderSeats];
    int cellCount = 0;
    std::string crashList;
    for (int i = 0; i < kRiderSeats; ++i) {
        RiderSeat& s = Arena.seats[i];
        if (!s.used || !s.riding) continue;
        if (crashed[i]) {
            s.riding = false;
            crashList += s.name + " ";
            // The mark goes on the last cell reached, on screen only; the trail stays in the grid
            // and still blocks the others.
            cells[cellCount++] = {s.x, s.y, 15, U'*'};
        } else {
            s.x = nextX[i];
            s.y = nextY[i];
            Arena.ArenaGrid[s.y][s.x] = static_cast<uint8_t>(i + 1);
            cells[cellCount++] = {s.x, s.y, s.colour, U'█'};
        }
    }
    for (const RiderSeat& seat : Arena.seats) {
        Node* node = SeatNode(seat);
        if (!node) continue;
        for (int k = 0; k < cellCount; ++k)
            DrawArenaCell(*node, cells[k].x, cells[k].y, cells[k].colour, cells[k].character);
    }
    if (!crashList.empty()) TellRiders("|12Crashed: |15" + crashList);
}

void EndGridRound() {
    const RiderSeat* winner = nullptr;
    // Normally at most one seat is still riding; if the last ones crashed in the same step there
    // is none, and the round is a draw.
    for (const RiderSeat& seat : Arena.seats)
        if (seat.used && seat.riding) winner = &seat;
    const std::string round = std::to_string(Arena.roundNumber);
    std::string text = "|12Nobody's left: round " + round + " is a draw.";
    if (winner) {
        text = "|14" + winner->name + " wins round " + round + "!";
        // SeatNode gives null for a computer rider, so its win is announced but not entered in the
        // scores.
        if (const Node* node = SeatNode(*winner))
            AddScoreRow("cycles", node->userId, winner->name, 1);
    }
    TellRiders(text + "  |08(the waiting room in a moment)");
    Arena.phase = kGridFinished;
    Arena.phaseStartMs = TickMs();
}

void LeaveGridRunners(Node& node) {
    for (RiderSeat& seat : Arena.seats)
        if (seat.used && seat.node == node.number) seat = RiderSeat{};
    node.vars.erase("cyIn");
    // Computer riders do not keep a round going: once the last caller leaves, all seats are freed
    // and the phase is idle.
    if (CountHumanRiders() == 0) FreeAllSeats();
}

void TickGridRunners() {
    FreeGoneSeats();
    const int64_t now = TickMs();
    if (Arena.phase == kGridCountdown) {
        const int64_t s = CountdownSecondsLeft(Arena.phaseStartMs, now);
        // Ticks may come many times a second; each number is sent only once.
        if (s != Arena.countdownShown) {
            Arena.countdownShown = s;
            TellRiders(s > 0 ? "|15Get ready... |14" + std::to_string(s) : "|10GO!");
            if (s <= 0) {
                Arena.phase = kGridRiding;
                // Counts the first step from GO, so riders get a full interval before they move.
                Arena.lastStepMs = now;
            }
        }
    } else if (Arena.phase == kGridRiding) {
        if (now - Arena.lastStepMs >= kStepMs) {
            // Set to now rather than moved on by kStepMs, so a late tick makes one step and no
            // burst to catch up.
            Arena.lastStepMs = now;
            StepGridRound();
            if (CountRiders(true) < 2 || CountHumanRiders() == 0) EndGridRound();
        }
    } else if (Arena.phase == kGridFinished && now - Arena.phaseStartMs > kBackToRoomMs) {
        Arena.phase = kGridIdle;
        // Drawing the room also sets cyIn back to "room", which turns the keys from steering to
        // commands.
        for (const RiderSeat& seat : Arena.seats)
            if (Node* node = SeatNode(seat)) ShowGridRunnersRoom(*node);
    }
}

int64_t GridRunnersNextDueMs() {
    const int64_t now = TickMs();
    switch (Arena.phase) {
        case kGridCountdown:
            return NextCountdownChangeMs(Arena.phaseStartMs, now);
        case kGridRiding:
            return Arena.lastStepMs + kStepMs;
        case kGridFinished:
            // One more than the pause because the tick tests with >, so at exactly 3500 ms nothing
            // happens yet; the riding test uses >= and needs no such addition.
            return Arena.phaseStartMs + kBackToRoomMs + 1;
        default:
            return std::numeric_limits<int64_t>::max();
    }
}

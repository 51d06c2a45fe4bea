// Zazi Rarirav's drawing (gridrunners.h): the whole arena once a round, then single cells and
// the status line on row 23.
#include "core/utf8.h"
#include "games/gridrunners/gridrunners.h"
#include "games/realtime/realtime.h"
#include "terminal/colour.h"
#include "terminal/output.h"

namespace {

// Puts the shared Arena on one caller's terminal: DrawArena paints title, riders, frame and trails
// in full, and DrawArenaCell then changes one cell at a time. Both must agree on the mapping from
// grid (x, y) to column x + 2, row y + 3, which lays the frame exactly over the grid's wall cells.
// Status text goes to row 23, just below the frame's foot.
constexpr int64_t kRiderListWidth = 79;

}  // namespace

void DrawArena(Node& node) {
    ClearScreen(node);
    MoveCursor(node, 1, 1);
    PrintGradient(node, FitChars(" ZAZI RARIRAV  round " + std::to_string(Arena.roundNumber), 79),
                  0x00C8FF, 0x002040, 15, 1, false, 0xFFFFFF);
    ResetAttributes(node);
    MoveCursor(node, 1, 2);
    // Eight long names would run past the right edge and wrap onto the frame: the list stops
    // at column 79.
    int64_t used = 0;
    for (const RiderSeat& seat : Arena.seats) {
        if (!seat.used) continue;
        // A name without '@' is kept whole, as substr then runs to the end.
        std::string name = seat.name.substr(0, seat.name.find('@'));
        const std::string text = " " + FirstChars(name, 7) + "  ";
        // Two columns for the blocks plus the text: a seven-letter name takes 12, so six of them
        // fill 72 and a seventh would pass 79.
        const int64_t width = 2 + static_cast<int64_t>(Utf8Length(text));
        if (used + width > kRiderListWidth) break;
        used += width;
        SetColour(node, seat.colour, 0);
        EmitText(node, "██");
        SetColour(node, seat.riding ? 7 : 8, 0);
        EmitText(node, text);
    }
    SetColour(node, 8, 0);
    MoveCursor(node, 2, 3);
    EmitChar(node, U'┌');
    EmitRepeated(node, U'─', 76);
    EmitChar(node, U'┐');
    DrawFrameSidesAndFoot(node, 2, 79, 4, 22);
    for (int y = 1; y < kArenaHeight - 1; ++y) {
        for (int x = 1; x < kArenaWidth - 1; ++x) {
            const uint8_t v = Arena.ArenaGrid[y][x];
            // Grid values are seat + 1, hence v - 1; empty cells are left as the cleared screen
            // has them.
            if (v >= 1 && v <= kRiderSeats) DrawArenaCell(node, x, y, RiderColour(v - 1), U'█');
        }
    }
    ResetAttributes(node);
}

void DrawArenaCell(Node& node, int x, int y, int64_t colour, char32_t character) {
    MoveCursor(node, x + 2, y + 3);
    SetColour(node, colour, 0);
    EmitChar(node, character);
}

void ShowRiderStatus(Node& node, const std::string& text) {
    ShowRealtimeStatus(node, 23, text);
}

void TellRiders(const std::string& text) {
    for (const RiderSeat& seat : Arena.seats)
        if (Node* node = SeatNode(seat)) ShowRiderStatus(*node, text);
}

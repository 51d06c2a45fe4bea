// The shared pieces of realtime.h.
#include "games/realtime/realtime.h"

#include "core/screen_states.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

// Small helpers that keep no state of their own: the countdown is worked out afresh from a start
// tick and the current one, and the drawing goes straight to the node at the given places. A
// pointer from RealtimeCallerNode tells only how the call stands at that moment, so a later look
// at the same number can give null.
Node* RealtimeCallerNode(int64_t number) {
    if (number < 1 || number >= kNodeSlots) return nullptr;
    Node& node = Nodes[number];
    return node.inUse && !node.hangingUp ? &node : nullptr;
}

namespace {
constexpr int64_t kCountdownStepMs = 1000;
}  // namespace

// With a start at 5000, tick 5999 still gives 3, 6000 gives 2 and 8000 gives 0.
int64_t CountdownSecondsLeft(int64_t startMs, int64_t now) {
    return 3 - (now - startMs) / kCountdownStepMs;
}

// The result is later than now even exactly on a step: with a start at 5000, tick 6000 gives 7000,
// so a timer set to it doesn't fire again at once.
int64_t NextCountdownChangeMs(int64_t startMs, int64_t now) {
    return startMs + ((now - startMs) / kCountdownStepMs + 1) * kCountdownStepMs;
}

void RefuseRealtimeGame(Node& node, std::string_view title, std::string_view text) {
    ShowTitleBar(node, title);
    PrintLine(node, text);
    PressAKey(node, kStateDoors);
}

// The rest of the row is cleared after the text, which removes what a longer earlier status left
// behind.
void ShowRealtimeStatus(Node& node, int64_t row, const std::string& text) {
    MoveCursor(node, 1, row);
    RenderPipeText(node, text);
    ClearToEndOfLine(node);
    ResetAttributes(node);
}

void EmitRepeated(Node& node, char32_t c, int n) {
    for (int i = 0; i < n; ++i) EmitChar(node, c);
}

void DrawFrameSidesAndFoot(Node& node, int64_t left, int64_t right, int64_t firstRow,
                           int64_t footRow) {
    for (int64_t row = firstRow; row < footRow; ++row) {
        MoveCursor(node, left, row);
        EmitChar(node, U'│');
        MoveCursor(node, right, row);
        EmitChar(node, U'│');
    }
    MoveCursor(node, left, footRow);
    EmitChar(node, U'└');
    // The corners take the two outer columns: with left 1 and right 10, eight dashes fill columns
    // 2 to 9.
    EmitRepeated(node, U'─', static_cast<int>(right - left - 1));
    EmitChar(node, U'┘');
}

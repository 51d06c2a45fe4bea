// Stand-in screens for states whose real screens are not built yet.
#include "core/placeholder_screens.h"

#include "terminal/output.h"

namespace {
void GoBack(Node& node) {
    PrintLine(node, "|12Not available yet.");
    int64_t back = CallingState(node);
    // Only a state with a show entry can be re-entered through Pause; anything else would
    // leave the caller at a screen that waits for nothing.
    if (back > 0 && back < kScreenStates && back != node.state && ScreenTable[back].show) {
        PressAKey(node, back);
    } else {
        HangUp(node);
    }
}
}  // namespace

void ShowNotAvailable(Node& node) {
    GoBack(node);
}

void InputNotAvailable(Node& node, const std::string&) {
    GoBack(node);
}

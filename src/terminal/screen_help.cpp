// DeliverInput and the screens' help: a key name or finished line goes to the input function
// of the node's screen state, unless it is "?" or F1 in a state with a help topic whose file
// help/<topic>.txt exists, which opens that file in the pager and returns to the same state.
#include <vector>

#include "core/text.h"
#include "terminal/input.h"
#include "terminal/pager.h"

namespace {

bool IsHelpRequest(const std::string& text) {
    if (text == "F1") return true;
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    size_t last = text.find_last_not_of(' ');
    return last == first && text[first] == '?';
}

}  // namespace

bool ShowScreenHelp(Node& node, const std::string& topic, int64_t returnState) {
    std::vector<std::string> lines;
    if (ReadTextLines("help/" + topic + ".txt", lines) <= 0) return false;
    node.pagerLines.clear();
    for (size_t i = 1; i < lines.size(); ++i) AddPagerLine(node, lines[i]);
    OpenPager(node, "Help: " + lines[0], returnState);
    return true;
}

void DeliverInput(Node& node, const std::string& text) {
    if (!node.inUse || node.hangingUp) return;
    if (node.state < 0 || node.state >= kScreenStates) return;
    const ScreenEntry& entry = ScreenTable[node.state];
    if (IsHelpRequest(text) && !entry.help.empty() && Var(node, "ol").empty() &&
        ShowScreenHelp(node, entry.help, node.state))
        return;
    if (entry.input) entry.input(node, text);
}

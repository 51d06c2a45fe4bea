// The headless-xterm replay of the end-to-end tests (see xterm_replay.h).
#include "support/xterm_replay.h"

#include <vector>

#include "platform/process.h"
#include "support/npm_folder.h"

namespace {
const std::string kXtermFolder = ORVIK_SOURCE_DIR "/tests/e2e/xterm";
}

bool XtermReplayReady() {
    // A failed install is remembered too: later calls return false without another try.
    static const bool ready = NpmFolderReady(kXtermFolder, "@xterm/headless");
    return ready;
}

XtermScreen ReplayThroughXterm(const std::string& file, int columns, int rows, bool latin1) {
    std::vector<std::string> args = {"node", kXtermFolder + "/replay.js", file,
                                     std::to_string(columns), std::to_string(rows)};
    if (latin1) args.push_back("latin1");
    std::string out;
    // An array from the start, since a default json value would be null and not an empty screen.
    XtermScreen screen = XtermScreen::array();
    if (RunProcessAndWait(args, &out) != 0) return screen;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        // The script prints one JSON array a line; an empty line adds no row, and text that isn't
        // JSON throws.
        if (end > at) screen.push_back(XtermScreen::parse(out.substr(at, end - at)));
        at = end + 1;
    }
    return screen;
}

// Row y and the columns up to from + count - 1 must exist, as the const lookups don't check them.
std::string XtermRowText(const XtermScreen& screen, int y, int from, int count) {
    std::string t;
    for (int x = from; x < from + count; ++x) t += screen[y][x][0].get<std::string>();
    return t;
}

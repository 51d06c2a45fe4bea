// The headless-xterm replay of the end-to-end tests (see xterm_replay.h).
#include "support/xterm_replay.h"

#include <filesystem>
#include <vector>

#include "platform/process.h"

namespace {
const std::string kXtermFolder = ORVIK_SOURCE_DIR "/tests/e2e/xterm";
}

bool XtermReplayReady() {
    static int ready = -1;
    if (ready < 0) {
        ready = RunProcessAndWait({"sh", "-c", "command -v node && command -v npm"}) == 0;
        if (ready && !std::filesystem::exists(kXtermFolder + "/node_modules/@xterm/headless"))
            ready = RunProcessAndWait({"npm", "install", "--prefix", kXtermFolder, "--no-audit",
                                       "--no-fund"}) == 0;
    }
    return ready == 1;
}

XtermScreen ReplayThroughXterm(const std::string& file, int columns, int rows, bool latin1) {
    std::vector<std::string> args = {"node", kXtermFolder + "/replay.js", file,
                                     std::to_string(columns), std::to_string(rows)};
    if (latin1) args.push_back("latin1");
    std::string out;
    XtermScreen screen = XtermScreen::array();
    if (RunProcessAndWait(args, &out) != 0) return screen;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        if (end > at) screen.push_back(XtermScreen::parse(out.substr(at, end - at)));
        at = end + 1;
    }
    return screen;
}

std::string XtermRowText(const XtermScreen& screen, int y, int from, int count) {
    std::string t;
    for (int x = from; x < from + count; ++x) t += screen[y][x][0].get<std::string>();
    return t;
}

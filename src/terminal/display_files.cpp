// Display files of the screens folder (name.ans on ANSI terminals, else name.txt, else the
// screen's own text) and the screen-reader plain mode.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "authoring/ansi_display.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "terminal/output.h"

namespace {
// A screen that is drawn again and again (the main menu on every key) looks its files up at most
// this often; a file put in or taken away shows from the first draw after that.
constexpr int64_t kFileCheckMs = 1000;

struct FileCheck {
    std::string base;  // the screens folder and the name
    int64_t atMs = 0;
    bool ans = false, txt = false;
};
std::vector<FileCheck> FileChecks;
}  // namespace

bool HasDisplayFile(const Node& node, const std::string& name) {
    const int64_t now = TickMs();
    const std::string base = BoardSettings.screens_dir + name;
    auto it = std::find_if(FileChecks.begin(), FileChecks.end(),
                           [&](const FileCheck& c) { return c.base == base; });
    if (it == FileChecks.end()) {
        if (FileChecks.size() >= 16) FileChecks.clear();  // the screens folder itself moved
        it = FileChecks.insert(FileChecks.end(), {base, now - kFileCheckMs});
    }
    if (now - it->atMs >= kFileCheckMs || now < it->atMs) {
        std::error_code ec;
        it->ans = std::filesystem::is_regular_file(base + ".ans", ec);
        it->txt = std::filesystem::is_regular_file(base + ".txt", ec);
        it->atMs = now;
    }
    return (node.ansi && it->ans) || it->txt;
}

bool ShowDisplayFile(Node& node, const std::string& name, const std::string& fallback) {
    const std::string base = BoardSettings.screens_dir + name;
    if (node.ansi && ShowAnsiFile(node, base + ".ans")) return true;
    if (ShowAnsiFile(node, base + ".txt")) return true;
    if (!fallback.empty()) RenderPipeText(node, fallback);
    return false;
}

void SetPlainMode(Node& node, bool on) {
    if ((node.plain != 0) == on) return;
    if (on) {
        node.vars["plainAnsi"] = std::to_string(node.ansi);
        node.vars["plainColour"] = std::to_string(node.colourOn);
        node.vars["plainCs"] = std::to_string(node.charset);
        node.vars["plainFse"] = std::to_string(node.fse);
        if (node.ansi) SendRaw(node, "\x1b[0m");
        node.ansi = 0;
        node.colourOn = 0;
        node.charset = kCharsetAscii;
        node.fse = 0;
    } else if (!Var(node, "plainAnsi").empty()) {
        node.ansi = VarInt(node, "plainAnsi");
        node.colourOn = VarInt(node, "plainColour");
        node.charset = VarInt(node, "plainCs");
        node.fse = VarInt(node, "plainFse");
    }
    node.plain = on ? 1 : 0;
}

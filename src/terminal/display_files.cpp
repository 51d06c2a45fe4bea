// Display files of the screens folder (name.ans on ANSI terminals, else name.txt, else the
// screen's own text) and the screen-reader plain mode.
#include <cstdlib>
#include <filesystem>

#include "authoring/ansi_display.h"
#include "core/settings.h"
#include "terminal/output.h"

bool HasDisplayFile(const Node& node, const std::string& name) {
    std::error_code ec;
    const std::string base = BoardSettings.screens_dir + name;
    return (node.ansi && std::filesystem::is_regular_file(base + ".ans", ec)) ||
           std::filesystem::is_regular_file(base + ".txt", ec);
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

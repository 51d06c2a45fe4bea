// The bulletins: the folder's list and showing one.
#include "messages/bulletins.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "accounts/columns.h"
#include "authoring/ansi_display.h"
#include "core/settings.h"
#include "core/text.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Lists the text and ANSI files of one folder and shows the one picked. ShowBulletins reads the
// folder afresh each time and stores each file name under its number in the node's variables;
// HandleBulletinPick turns the typed number back into that name. Extensions are compared in lower
// case, so "NEWS.ANS" counts too.
std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : LowerAscii(name.substr(dot + 1));
}
}  // namespace

std::vector<std::string> BulletinFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code instead of exceptions, a folder that is missing or can't be read simply
    // gives an empty list.
    std::filesystem::directory_iterator it(BoardSettings.bulletins_dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        const std::string ext = Extension(name);
        if (ext == "txt" || ext == "ans") names.push_back(name);
    }
    // The folder is walked in no set order, and the numbers shown come from this one.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return LowerAscii(a) < LowerAscii(b);
    });
    return names;
}

std::string BulletinTitle(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    std::string title = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    // Drops a two-character prefix that sets the order: "01-welcome" becomes "welcome". A bare
    // "01-" is too short and keeps its text.
    if (title.size() > 3 && title[2] == '-') title = title.substr(3);
    for (char& c : title)
        if (c == '-' || c == '_') c = ' ';
    if (!title.empty()) title[0] = UpperAscii(title.substr(0, 1))[0];
    return title;
}

void ShowBulletins(Node& node) {
    ShowTitleBar(node, "Bulletins");
    const auto names = BulletinFiles();
    int64_t n = 0;
    for (const auto& name : names) {
        ++n;
        // The name is stored, not just the position, so a file added before the pick doesn't
        // change what a number opens.
        node.vars["bull" + std::to_string(n)] = name;
        PrintLine(node, "|15" + RightAligned(std::to_string(n), 3) + "  |14" + BulletinTitle(name) +
                            (Extension(name) == "ans" ? "  |08(ANSI)" : ""));
    }
    if (n == 0) PrintLine(node, "|07No bulletins today.");
    node.vars["bulls"] = std::to_string(n);
    SendNewLine(node);
    AskLine(node, "|07Bulletin number, Enter to go back: |15", kStateBulletins, 3, "");
}

void HandleBulletinPick(Node& node, const std::string& line) {
    const int64_t n = LeadingInteger(line);
    // Enter gives no number, so it leads to the main menu, as does a number beyond the list.
    if (n <= 0 || n > VarInt(node, "bulls")) {
        GoToState(node, kStateMainMenu);
        return;
    }
    ClearScreen(node);
    // The name is joined on directly, so the folder setting must end with a separator.
    ShowAnsiFile(node, BoardSettings.bulletins_dir + Var(node, "bull" + std::to_string(n)));
    // Colours the file left switched on would otherwise carry into the pause prompt.
    ResetAttributes(node);
    PressAKey(node, kStateBulletins);
}

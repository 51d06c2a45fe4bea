// The oneliners wall.
#include "messages/oneliners.h"

#include <algorithm>

#include "accounts/columns.h"
#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/safe_text.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Shows the wall and takes new lines for it, with the oneliners table as the only store. Drawing
// leads to a key prompt, A leads to a line prompt, and the entered line goes back to the wall,
// which is read again and so includes it. The write level is tested when the prompt is drawn, when
// the key arrives and again before the insert.
constexpr int64_t kWriteLevel = 20;
}

void ShowOneliners(Node& node) {
    ShowTitleBar(node, "The oneliners wall");
    // Six rows are left for the title and prompt, so 24 rows show 18 lines. The floor of 0 matters
    // because SQLite reads a negative LIMIT as no limit.
    const int64_t shown = std::max<int64_t>(0, node.rows - 6);
    // The inner query picks the newest rows and the outer one turns them round, so the latest line
    // ends up just above the prompt.
    const auto rows = QueryRows(
        "SELECT name, text, posted FROM (SELECT * FROM oneliners ORDER BY id DESC LIMIT :n) "
        "ORDER BY id",
        {{":n", shown}});
    for (const auto& r : rows)
        PrintLine(node, "|14" + SafeWrittenText(LeftAligned(r.Text(0), 16)) + " |07" +
                            SafeWrittenText(FirstChars(r.Text(1), node.cols - 26)) + " |08" +
                            TimeAgoText(r.Int(2)));
    if (rows.empty()) PrintLine(node, "|07Nobody has written on the wall yet.");
    SendNewLine(node);
    ShowPrompt(node,
               node.level < kWriteLevel ? "|08Guests can't write here. [|15Q|08]uit |07"
                                        : "|08[|15A|08]dd yours, [|15Q|08]uit |07",
               kStateOneliners);
}

void HandleOnelinersInput(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    if (k == "A") {
        if (node.level < kWriteLevel) return;
        SendNewLine(node);
        AskLine(node, "|07Your oneliner: |15", kStateOnelinersText, 70, "");
    } else if (k == "Q" || k == "ESC" || k == "ENTER") {
        GoToState(node, kStateMainMenu);
    }
}

void HandleOnelinerTextInput(Node& node, const std::string& line) {
    const std::string text = TrimSpaces(StripControlChars(line));
    // Escape arrives as a line holding just that character and stores nothing, like an empty line.
    // The handle is saved with the text, so the wall needs no lookup of the user.
    if (!text.empty() && line != "\x1b" && node.level >= kWriteLevel)
        ExecSql("INSERT INTO oneliners(user, name, text, posted) VALUES(:u, :n, :t, :now)",
                {{":u", node.userId}, {":n", node.handle}, {":t", text}, {":now", NowSeconds()}});
    GoToState(node, kStateOneliners);
}

// The thread tree, the reaction prompt, and the reaction symbols and summary.
#include "messages/thread_tree.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "accounts/columns.h"
#include "core/database.h"
#include "messages/message_base.h"
#include "messages/reader.h"
#include "messages/reading_list.h"
#include "messages/safe_text.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/pager.h"
#include "terminal/prompt.h"

namespace {

// Both symbol tables are read at kind - 1, so they must keep the same order and length. A reaction
// is stored only as its number: reordering a table would change what reactions already in the
// database show.
constexpr const char* kAsciiSymbols[] = {"+1", "<3", ":D", ":O", ":("};
constexpr const char* kEmojiSymbols[] = {"\U0001F44D", "\u2665", "\U0001F604", "\U0001F62E",
                                         "\U0001F622"};

std::string DayMonth(int64_t localSeconds) {
    LocalTime t = SplitLocalSeconds(localSeconds);
    char out[16];
    std::snprintf(out, sizeof out, "%02d/%02d", t.day, t.month);
    return out;
}

// Either result takes one visible column, so the names after it stay aligned whether or not the
// row is the message on screen.
std::string Mark(const Node& node, int64_t id) {
    return std::to_string(id) == Var(node, "msg") ? "|13»" : "|07 ";
}

// The indent is taken out of the subject's limit, so the two together stay within 34 characters:
// at depth 3 the indent is 6 and the subject gets 28. From depth 17 on the limit is 0 and only the
// indent still grows.
std::string TreeLine(const Node& node, const ThreadRow& row, const std::string& number,
                     int64_t depth) {
    return "|15" + number + " " + Mark(node, row.id) + std::string(depth * 2, ' ') + "|14" +
           LeftAligned(SafeWrittenText(row.fromname), 14) + " |07" +
           FirstChars(SafeWrittenText(row.subject), std::max<int64_t>(34 - depth * 2, 0)) + " |08" +
           DayMonth(row.posted);
}

}  // namespace

void AddThreadChildren(Node& node, const std::vector<ThreadRow>& rows, int64_t parent,
                       int64_t depth, int64_t& counter) {
    // Children by parent, in row (ascending id) order. Walked with an explicit stack so a
    // long reply chain can't run the call stack out.
    std::map<int64_t, std::vector<size_t>> children;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id > rows[i].replyto) children[rows[i].replyto].push_back(i);
    // kids points into the children map, which must not change during the walk; next is the
    // sibling to print when this level is on top again.
    struct Level {
        const std::vector<size_t>* kids;
        size_t next;
        int64_t depth;
    };
    std::vector<Level> stack;
    if (auto it = children.find(parent); it != children.end())
        stack.push_back({&it->second, 0, depth});
    // Each pass prints one row and puts its replies on top of its remaining siblings, which makes
    // the order depth first. With 11 and 13 answering 10, and 12 answering 11, a walk from 10
    // gives 11, 12, 13.
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next >= top.kids->size()) {
            stack.pop_back();
            continue;
        }
        // next moves on before the push below, since the push may move the stack's storage; the
        // depth is copied out for the same reason.
        const ThreadRow& row = rows[(*top.kids)[top.next++]];
        const int64_t d = top.depth;
        ++counter;
        node.vars["th" + std::to_string(counter)] = std::to_string(row.id);
        node.pagerLines.push_back(TreeLine(node, row, RightAligned(std::to_string(counter), 3), d));
        if (auto it = children.find(row.id); it != children.end())
            stack.push_back({&it->second, 0, d + 1});  // invalidates top: not used again
    }
}

void ShowThread(Node& node) {
    const int64_t root = ThreadRoot(VarInt(node, "msg"));
    std::vector<ThreadRow> rows;
    // Only the thread: the root and, through the replyto index, the replies in the reader's
    // area that the tree can reach (a reply has a higher id than what it answers, so a cycle
    // in stored data ends).
    for (const SqlRow& r :
         QueryRows("WITH RECURSIVE t(id) AS (SELECT :r UNION SELECT m.id FROM messages m JOIN t ON "
                   "m.replyto = t.id WHERE m.area = :a AND m.id > t.id) SELECT m.id, m.replyto, "
                   "m.fromname, m.subject, m.posted FROM messages m JOIN t ON m.id = t.id WHERE "
                   "m.area = :a ORDER BY m.id",
                   {{":a", VarInt(node, "readArea")}, {":r", root}}))
        rows.push_back({r.Int(0), r.Int(1), r.Text(2), r.Text(3), r.Int(4)});
    node.pagerLines.clear();
    int64_t counter = 0;
    // The query starts from the root whatever its area, but its final SELECT keeps only the
    // reader's area, so the root may be absent. If present it comes first, having the lowest id.
    // If absent, the replies are numbered from 1 instead of 2.
    if (!rows.empty() && rows.front().id == root) {
        counter = 1;
        node.vars["th1"] = std::to_string(root);
        node.pagerLines.push_back(TreeLine(node, rows.front(), "  1", 0));
    }
    AddThreadChildren(node, rows, root, 1, counter);
    // This count bounds what HandleThreadPick accepts, so "th" entries left by an earlier, longer
    // thread can't be picked.
    node.vars["ths"] = std::to_string(counter);
    ShowTitleBar(node, "The thread");
    for (const std::string& line : node.pagerLines) PrintLine(node, line);
    SendNewLine(node);
    AskLine(node, "|07Read which (Enter to go back)? |15", kStateThread, 4, "");
}

// The pick moves "pos" only when the number is listed and its message is in the reading list. Any
// other input, Enter included, leaves "pos" as it was and goes back to the message.
void HandleThreadPick(Node& node, const std::string& line) {
    const int64_t n = TypedNumber(line);
    if (n >= 1 && n <= VarInt(node, "ths")) {
        const int64_t target = VarInt(node, "th" + std::to_string(n));
        const int64_t at = ReadingListIndexOf(node, target);
        if (at >= 0) node.vars["pos"] = std::to_string(at);
    }
    ShowMessage(node);
}

void HandleReactionInput(Node& node, const std::string& key) {
    if (node.userId != 0 && key != "ESC" && key != "\x1b") {
        const int64_t msg = VarInt(node, "msg");
        const int64_t k = TypedNumber(key);
        if (k >= 1 && k <= 5) {
            // A user has one reaction per message: choosing 1 and later 4 leaves a single row of
            // kind 4. The conflict clause needs a unique key over (msg, user) in the table.
            ExecSql(
                "INSERT INTO reactions(msg, user, kind) VALUES(:m, :u, :k) "
                "ON CONFLICT(msg, user) DO UPDATE SET kind = excluded.kind",
                {{":m", msg}, {":u", node.userId}, {":k", k}});
        } else if (key == "0") {
            // Removal is matched on the key's text, not on k, so it doesn't depend on what
            // TypedNumber gives for input that is no number.
            ExecSql("DELETE FROM reactions WHERE msg = :m AND user = :u",
                    {{":m", msg}, {":u", node.userId}});
        }
    }
    ShowMessage(node);
}

std::string ReactionSymbol(const Node* node, int64_t kind) {
    if (kind < 1 || kind > 5) return "";
    const bool ascii = node && node->charset != kCharsetUtf8 && node->connKind != kConnWebTerminal;
    return ascii ? kAsciiSymbols[kind - 1] : kEmojiSymbols[kind - 1];
}

std::string ReactionSummary(const Node* node, int64_t messageId) {
    // Every kind adds its own two-space separator, and the loop at the end strips the last one.
    std::string out;
    for (const SqlRow& r : QueryRows("SELECT kind, COUNT(*) FROM reactions WHERE msg = :m "
                                     "GROUP BY kind ORDER BY kind",
                                     {{":m", messageId}}))
        out += ReactionSymbol(node, r.Int(0)) + " " + std::to_string(r.Int(1)) + "  ";
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The new-message scan.
#include "messages/new_scan.h"

#include <string>
#include <vector>

#include "accounts/main_menu.h"
#include "core/database.h"
#include "messages/message_base.h"
#include "messages/reader.h"
#include "messages/reading_list.h"
#include "messages/rights.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
constexpr int64_t kGuestScanSeconds = 604800;  // a guest has no marks: the last seven days

// A member's new messages: every readable area in list order, each the span above its mark,
// counted from the kept block counts. Messages stored from now on wait for the next scan.
std::vector<ReadingSpan> MemberScan(const Node& node) {
    const int64_t top = TopMessageId();
    std::vector<ReadingSpan> spans;
    // Nothing is above the top yet, so the count runs to the open end (no partial block there).
    for (const SqlRow& r : QueryRows(
             "SELECT r.id, r.mark, " + AreaCountSql("r.id", "r.mark", ":end") + " FROM (" +
                 ReadableAreasWithMarksSql(node.userId, node.level) + ") r ORDER BY r.sort, r.id",
             {{":end", kNoTopId}}))
        if (r.Int(2) > 0) spans.push_back({r.Int(0), r.Int(1), top, kAnyTime, r.Int(2)});
    return spans;
}

// A guest's: the last week of each readable area by area id, counted through the index on the
// posting time, which SQLite would otherwise pass over for the area index and read the whole
// table (nothing is stored between taking the top id and counting). A span starts below
// its area's first message of the week, so the older ones before it are never walked.
std::vector<ReadingSpan> GuestScan(const Node& node) {
    const int64_t top = TopMessageId();
    const int64_t since = NowSeconds() - kGuestScanSeconds;
    std::vector<ReadingSpan> spans;
    for (const SqlRow& r : QueryRows(
             "SELECT a.id, w.n, w.first FROM areas a JOIN (SELECT area, COUNT(*) AS n, MIN(id) AS "
             "first FROM messages INDEXED BY messages_posted WHERE posted > :since GROUP BY area) "
             "w ON w.area = a.id WHERE " +
                 AreaReadClause(node.level, 0, "a") + " ORDER BY a.id",
             {{":since", since}}))
        spans.push_back({r.Int(0), r.Int(2) - 1, top, since, r.Int(1)});
    return spans;
}
}  // namespace

void ShowNewScan(Node& node) {
    // The scan is kept as one span per area and read as the caller moves, so it costs the
    // same at ten or a million unread messages.
    const std::vector<ReadingSpan> spans = node.userId != 0 ? MemberScan(node) : GuestScan(node);
    if (spans.empty()) {
        ShowTitleBar(node, "New message scan");
        PrintLine(node, "|07You're up to date: there's nothing new.");
        PressAKey(node, kStateMainMenu);
        return;
    }
    SetReadingSpans(node, spans, 0, 0);
    node.vars["readRet"] = std::to_string(kStateMainMenu);
    GoToState(node, kStateReader);
}

// The new-message scan.
#include "messages/new_scan.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounts/main_menu.h"
#include "core/database.h"
#include "messages/reader.h"
#include "messages/rights.h"
#include "platform/clock.h"
#include "terminal/output.h"

namespace {
constexpr int64_t kGuestScanSeconds = 604800;  // a guest has no marks: the last seven days

// A member's new messages: every readable area in list order, each area's ids above its mark
// along the (area, id) index.
void MemberScan(const Node& node, std::string& ids, int64_t& count) {
    const std::vector<SqlRow> areas = QueryRows(
        "SELECT a.id, COALESCE(l.msgid, 0) FROM areas a LEFT JOIN lastread l ON "
        "l.user = :u AND l.area = a.id WHERE " +
            AreaReadClause(node.level, node.userId, "a") + " ORDER BY a.sort, a.id",
        {{":u", node.userId}});
    for (const SqlRow& a : areas) {
        std::optional<SqlRow> r = QueryRow(
            "SELECT COUNT(*), group_concat(id, ',') FROM (SELECT id FROM messages WHERE "
            "area = :a AND id > :m ORDER BY id)",
            {{":a", a.Int(0)}, {":m", a.Int(1)}});
        if (!r || r->Int(0) == 0) continue;
        if (!ids.empty()) ids += ",";
        ids += r->Text(1);
        count += r->Int(0);
    }
}

// A guest's: the last week of readable areas, found through the index on the posting time.
void GuestScan(const Node& node, std::string& ids, int64_t& count) {
    std::optional<SqlRow> r = QueryRow(
        "SELECT COUNT(*), group_concat(id, ',') FROM (SELECT m.id AS id FROM messages m JOIN "
        "areas a ON a.id = m.area WHERE " +
            AreaReadClause(node.level, 0, "a") + " AND m.posted > :since ORDER BY a.id, m.id)",
        {{":since", NowSeconds() - kGuestScanSeconds}});
    count = r ? r->Int(0) : 0;
    if (count > 0) ids = r->Text(1);
}
}  // namespace

void ShowNewScan(Node& node) {
    // The list can hold every message of the board, so SQLite joins the ids itself: a row per
    // message would cost far more time and memory than the text it makes. The ORDER BY of the
    // inner query keeps the ids in list order (an ordered subquery is never flattened into an
    // aggregate).
    std::string ids;
    int64_t count = 0;
    if (node.userId != 0)
        MemberScan(node, ids, count);
    else
        GuestScan(node, ids, count);
    if (count == 0) {
        ShowTitleBar(node, "New message scan");
        PrintLine(node, "|07You're up to date: there's nothing new.");
        PressAKey(node, kStateMainMenu);
        return;
    }
    node.vars["ids"] = std::move(ids);
    node.vars["count"] = std::to_string(count);
    node.vars["pos"] = "0";
    node.vars["readRet"] = std::to_string(kStateMainMenu);
    GoToState(node, kStateReader);
}

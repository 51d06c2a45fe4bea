// The new-message scan.
#include "messages/new_scan.h"

#include <string>
#include <vector>

#include "accounts/main_menu.h"
#include "core/database.h"
#include "messages/reader.h"
#include "messages/rights.h"
#include "platform/clock.h"
#include "terminal/output.h"

namespace {
constexpr int64_t kGuestScanSeconds = 604800;  // a guest has no marks: the last seven days
}

void ShowNewScan(Node& node) {
    std::vector<SqlRow> rows;
    if (node.userId != 0) {
        rows = QueryRows(
            "SELECT m.id FROM messages m JOIN areas a ON a.id = m.area "
            "LEFT JOIN lastread l ON l.user = :u AND l.area = m.area WHERE " +
                AreaReadClause(node.level, node.userId, "a") +
                " AND m.id > COALESCE(l.msgid, 0) ORDER BY a.sort, a.id, m.id",
            {{":u", node.userId}});
    } else {
        rows = QueryRows("SELECT m.id FROM messages m JOIN areas a ON a.id = m.area WHERE " +
                             AreaReadClause(node.level, 0, "a") +
                             " AND m.posted > :since ORDER BY a.id, m.id",
                         {{":since", NowSeconds() - kGuestScanSeconds}});
    }
    if (rows.empty()) {
        ShowTitleBar(node, "New message scan");
        PrintLine(node, "|07You're up to date: there's nothing new.");
        PressAKey(node, kMainMenuState);
        return;
    }
    std::string ids;
    for (const SqlRow& r : rows) {
        if (!ids.empty()) ids += ",";
        ids += std::to_string(r.Int(0));
    }
    node.vars["ids"] = ids;
    node.vars["count"] = std::to_string(rows.size());
    node.vars["pos"] = "0";
    node.vars["readRet"] = std::to_string(kMainMenuState);
    GoToState(node, kReaderState);
}

// The public message base: records and shared queries.
#include "messages/message_base.h"

#include <algorithm>
#include <optional>

#include "core/database.h"
#include "messages/rights.h"

namespace {
void FillMessage(const SqlRow& r, MessageRow& m) {
    m.id = r.Int(0);
    m.area = r.Int(1);
    m.fromuser = r.Int(2);
    m.fromname = r.Text(3);
    m.toname = r.Text(4);
    m.subject = r.Text(5);
    m.body = r.Text(6);
    m.posted = r.Int(7);
    m.replyto = r.Int(8);
}

std::optional<int64_t> ParentOf(int64_t messageId) {
    std::optional<SqlRow> row =
        QueryRow("SELECT replyto FROM messages WHERE id = :id", {{":id", messageId}});
    if (!row) return std::nullopt;
    return row->Int(0);
}
}  // namespace

bool LoadArea(int64_t areaId, AreaRow& out) {
    std::optional<SqlRow> r = QueryRow(
        "SELECT id, name, description, readlevel, writelevel, sort, echotag, moderated, rgroup, "
        "wgroup FROM areas WHERE id = :id",
        {{":id", areaId}});
    if (!r) return false;
    out.id = r->Int(0);
    out.name = r->Text(1);
    out.description = r->Text(2);
    out.readlevel = r->Int(3);
    out.writelevel = r->Int(4);
    out.sort = r->Int(5);
    out.echotag = r->Text(6);
    out.moderated = r->Int(7);
    out.rgroup = r->Text(8);
    out.wgroup = r->Text(9);
    return true;
}

bool LoadMessage(int64_t messageId, MessageRow& out) {
    std::optional<SqlRow> r = QueryRow(
        "SELECT id, area, fromuser, fromname, toname, subject, body, posted, replyto FROM "
        "messages WHERE id = :id",
        {{":id", messageId}});
    if (!r) return false;
    FillMessage(*r, out);
    return true;
}

bool LoadHeldPost(int64_t heldId, HeldPostRow& out) {
    std::optional<SqlRow> r = QueryRow(
        "SELECT id, area, fromuser, fromname, toname, subject, body, posted, replyto, reason "
        "FROM heldposts WHERE id = :id",
        {{":id", heldId}});
    if (!r) return false;
    out.id = r->Int(0);
    out.area = r->Int(1);
    out.fromuser = r->Int(2);
    out.fromname = r->Text(3);
    out.toname = r->Text(4);
    out.subject = r->Text(5);
    out.body = r->Text(6);
    out.posted = r->Int(7);
    out.replyto = r->Int(8);
    out.reason = r->Text(9);
    return true;
}

int64_t ThreadRoot(int64_t messageId) {
    int64_t at = messageId;
    for (int step = 0; step < kThreadWalkLimit; ++step) {
        std::optional<int64_t> parent = ParentOf(at);
        if (!parent || *parent == 0 || *parent == at) break;
        if (!ParentOf(*parent)) break;  // the parent was deleted: the walk ends here
        at = *parent;
    }
    return at;
}

int64_t LastReadId(int64_t userId, int64_t areaId) {
    return QueryInt("SELECT msgid FROM lastread WHERE user = :u AND area = :a",
                    {{":u", userId}, {":a", areaId}}, 0);
}

void RaiseLastRead(int64_t userId, int64_t areaId, int64_t messageId) {
    if (userId == 0) return;
    // The WHERE keeps the mark from ever going down, even when two paths raise it.
    ExecSql(
        "INSERT INTO lastread(user, area, msgid) VALUES(:u, :a, :m) ON CONFLICT(user, area) DO "
        "UPDATE SET msgid = excluded.msgid WHERE excluded.msgid > lastread.msgid",
        {{":u", userId}, {":a", areaId}, {":m", messageId}});
}

void AreaMessageIds(int64_t areaId, std::vector<int64_t>& out) {
    out.clear();
    for (const SqlRow& r :
         QueryRows("SELECT id FROM messages WHERE area = :a ORDER BY id", {{":a", areaId}}))
        out.push_back(r.Int(0));
}

void LoadReadingList(Node& node, int64_t areaId, int64_t afterId) {
    // SQLite joins the ids itself (a row per message costs far more than the text); the ordered
    // subquery keeps them rising. The first id above afterId sits at the number of ids at or
    // below it.
    std::optional<SqlRow> r = QueryRow(
        "SELECT COUNT(*), COALESCE(SUM(id <= :after), 0), group_concat(id, ',') FROM (SELECT id "
        "FROM messages WHERE area = :a ORDER BY id)",
        {{":a", areaId}, {":after", afterId}});
    const int64_t count = r ? r->Int(0) : 0;
    const int64_t before = r ? r->Int(1) : 0;
    node.vars["ids"] = count > 0 ? r->Text(2) : std::string();
    node.vars["count"] = std::to_string(count);
    node.vars["pos"] = std::to_string(count == 0 ? 0 : std::min(before, count - 1));
}

std::string AreaName(int64_t areaId) {
    std::optional<SqlRow> r = QueryRow("SELECT name FROM areas WHERE id = :id", {{":id", areaId}});
    return r ? r->Text(0) : "?";
}

void QueryReadableAreas(int64_t userId, int64_t level, std::vector<AreaListRow>& out) {
    out.clear();
    const std::string sql =
        "SELECT a.id, a.name, a.description, a.readlevel, a.writelevel, "
        "(SELECT COUNT(*) FROM messages m WHERE m.area = a.id), "
        "(SELECT COUNT(*) FROM messages m WHERE m.area = a.id AND m.id > COALESCE((SELECT "
        "l.msgid FROM lastread l WHERE l.user = :u AND l.area = a.id), 0)) "
        "FROM areas a WHERE " +
        AreaReadClause(level, userId, "a") + " ORDER BY a.sort, a.id";
    for (const SqlRow& r : QueryRows(sql, {{":u", userId}})) {
        AreaListRow row;
        row.id = r.Int(0);
        row.name = r.Text(1);
        row.description = r.Text(2);
        row.readlevel = r.Int(3);
        row.writelevel = r.Int(4);
        row.total = r.Int(5);
        row.unread = r.Int(6);
        out.push_back(row);
    }
}

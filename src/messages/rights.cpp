// Read and write rights of message areas.
#include "messages/rights.h"

#include "core/database.h"

namespace {
constexpr int64_t kSeesEverything = 100;

bool IsSqlName(const std::string& text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}
}  // namespace

std::string AreaReadClause(int64_t level, int64_t userId, const std::string& alias) {
    if (level >= kSeesEverything) return "1";
    if (!IsSqlName(alias)) return "0";
    // rgroup is the left side and has no NOCASE collation: the group must match exactly.
    return "(" + alias + ".readlevel <= " + std::to_string(level) + " AND (" + alias +
           ".rgroup = '' OR " + alias +
           ".rgroup IN (SELECT grp FROM usergroups WHERE user = " + std::to_string(userId) + ")))";
}

std::string AreaReadClauseFor(const std::string& alias, const std::string& level,
                              const std::string& user) {
    if (!IsSqlName(alias)) return "0";
    return "(" + level + " >= " + std::to_string(kSeesEverything) + " OR (" + alias +
           ".readlevel <= " + level + " AND (" + alias + ".rgroup = '' OR " + alias +
           ".rgroup IN (SELECT grp FROM usergroups WHERE user = " + user + "))))";
}

bool IsAreaVisible(int64_t areaId, int64_t level, int64_t userId) {
    // One text for every caller, so the statement stays prepared.
    static const std::string sql =
        "SELECT COUNT(*) FROM areas a WHERE a.id = :id AND " + AreaReadClauseFor("a", ":lv", ":u");
    return QueryInt(sql, {{":id", areaId}, {":lv", level}, {":u", userId}}) > 0;
}

bool CanWriteArea(int64_t areaId, int64_t level, int64_t userId) {
    // Level 100 passes every level and group, but a missing area takes no posts from anybody.
    if (level >= kSeesEverything) return IsAreaVisible(areaId, level, userId);
    if (!IsAreaVisible(areaId, level, userId)) return false;
    std::optional<SqlRow> row =
        QueryRow("SELECT writelevel, wgroup FROM areas WHERE id = :id", {{":id", areaId}});
    if (!row) return false;
    return level >= row->Int(0) && InGroup(userId, row->Text(1));
}

bool InGroup(int64_t userId, const std::string& group) {
    if (group.empty()) return true;
    if (userId == 0) return false;
    return QueryInt("SELECT COUNT(*) FROM usergroups WHERE user = :u AND grp = :g COLLATE NOCASE",
                    {{":u", userId}, {":g", group}}) > 0;
}

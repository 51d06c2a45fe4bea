// Follow rows and their labels.
#include "messages/follow.h"

#include "core/database.h"
#include "messages/message_base.h"
#include "platform/clock.h"

// The follows table holds all the state: ToggleFollow asks IsFollowing, then deletes or inserts
// the row, so a caller who wants just one direction must ask IsFollowing first.
int64_t IsFollowing(int64_t user, const std::string& kind, int64_t target) {
    return QueryInt("SELECT COUNT(*) FROM follows WHERE user = :u AND kind = :k AND target = :t",
                    {{":u", user}, {":k", kind}, {":t", target}}) > 0
               ? 1
               : 0;
}

bool ToggleFollow(int64_t user, const std::string& kind, int64_t target) {
    const SqlParams p = {{":u", user}, {":k", kind}, {":t", target}};
    if (IsFollowing(user, kind, target)) {
        ExecSql("DELETE FROM follows WHERE user = :u AND kind = :k AND target = :t", p);
        return false;
    }
    // The time goes into a copy used by the insert alone, as the DELETE names no :m.
    SqlParams q = p;
    q.push_back({":m", NowSeconds()});
    ExecSql("INSERT OR IGNORE INTO follows(user, kind, target, made) VALUES(:u, :k, :t, :m)", q);
    return true;
}

std::string FollowLabel(const std::string& kind, int64_t target) {
    if (kind == "area") return "the " + AreaName(target) + " area";
    if (kind == "user") return HandleByUserId(target) + "'s posts";
    if (kind == "thread") {
        // The target is the id of the thread's root message; when no such row is found the label
        // shows "?" as the subject.
        const auto row = QueryRow("SELECT subject FROM messages WHERE id = :i", {{":i", target}});
        return "the thread \"" + (row ? row->Text(0) : std::string("?")) + "\"";
    }
    return "";
}

// Deleting and merging users, lifting bans, running events by name, hanging up nodes.
#include "web/sysop/user_upkeep.h"

#include "core/database.h"
#include "core/log.h"
#include "core/node.h"
#include "core/scheduler.h"
#include "web/web_sessions.h"

int HangUpUserNodes(int64_t userId) {
    int count = 0;
    // Nodes are numbered from 1 and the last number is included, so index 0 is not visited.
    for (int64_t n = 1; n <= LastNodeNumber(); ++n) {
        Node& node = Nodes[n];
        // The inUse test matters because only nodes in use count as the user's, whatever userId an
        // idle one holds.
        if (!node.inUse || node.userId != userId) continue;
        HangUp(node);
        ++count;
    }
    return count;
}

int HangUpAddressNodes(const std::string& address) {
    const bool prefix = !address.empty() && address.back() == '.';
    int count = 0;
    for (int64_t n = 1; n <= LastNodeNumber(); ++n) {
        Node& node = Nodes[n];
        if (!node.inUse) continue;
        const bool match = prefix ? node.address.starts_with(address) : node.address == address;
        if (!match) continue;
        HangUp(node);
        ++count;
    }
    return count;
}

void DeleteUser(int64_t userId) {
    // Read before the statements run, because the users row that holds the name is deleted by the
    // last of them.
    const std::string name = HandleByUserId(userId);
    // Messages are kept and only lose their owner, with 0 meaning nobody. Mail is matched by
    // receiver alone, so what the user sent to others is not touched.
    static const char* const kStatements[] = {
        "DELETE FROM mail WHERE touser = :u",
        "UPDATE messages SET fromuser = 0 WHERE fromuser = :u",
        "DELETE FROM lastread WHERE user = :u",
        "DELETE FROM votes WHERE user = :u",
        "DELETE FROM wyrm_players WHERE user = :u",
        "DELETE FROM reactions WHERE user = :u",
        "DELETE FROM sshkeys WHERE user = :u",
        "DELETE FROM users WHERE id = :u",
    };
    // Each by itself: one that fails is logged and the rest still run.
    for (const char* sql : kStatements) ExecSql(sql, {{":u", userId}});
    // A session must not outlive its account, whatever id comes next.
    EndUserWebSessions(userId);
    LogLine("user " + name + " deleted");
}

bool MergeUsers(int64_t fromId, int64_t intoId) {
    const std::string nameFrom = HandleByUserId(fromId);
    const std::string nameInto = HandleByUserId(intoId);
    // Merging an account into itself would end in DeleteUser removing it, so equal ids stop here,
    // before anything is written.
    if (fromId == intoId || fromId == 0 || intoId == 0) return false;
    // OR IGNORE skips a row that would break a uniqueness rule, such as one the second user
    // already has. The skipped row stays with the first user, and DeleteUser removes it. Votes and
    // lastread are not moved and go the same way.
    static const char* const kStatements[] = {
        "UPDATE messages SET fromuser = :b, fromname = :n WHERE fromuser = :a",
        "UPDATE mail SET touser = :b WHERE touser = :a",
        "UPDATE mail SET fromuser = :b, fromname = :n WHERE fromuser = :a",
        "UPDATE callers SET user = :b, name = :n WHERE user = :a",
        "UPDATE scores SET user = :b, name = :n WHERE user = :a",
        "UPDATE oneliners SET user = :b, name = :n WHERE user = :a",
        "UPDATE OR IGNORE reactions SET user = :b WHERE user = :a",
        "UPDATE OR IGNORE sshkeys SET user = :b WHERE user = :a",
    };
    const SqlParams params = {{":a", fromId}, {":b", intoId}, {":n", nameInto}};
    for (const char* sql : kStatements) ExecSql(sql, params);
    // This must run while the first users row still exists: without it each subquery gives NULL,
    // and so does the sum. Calls of 12 and 30 become 42.
    ExecSql(
        "UPDATE users SET calls = calls + (SELECT calls FROM users WHERE id = :a), posts = posts + "
        "(SELECT posts FROM users WHERE id = :a), uploads = uploads + (SELECT uploads FROM users "
        "WHERE id = :a), downloads = downloads + (SELECT downloads FROM users WHERE id = :a) WHERE "
        "id = :b",
        {{":a", fromId}, {":b", intoId}});
    // The first account goes as in a deletion, its callers with it.
    HangUpUserNodes(fromId);
    // By now the mail and messages belong to the second user, so the deletion no longer matches
    // them. Run before the updates, it would delete the mail and leave the messages without an
    // owner.
    DeleteUser(fromId);
    LogLine("user " + nameFrom + " merged into " + nameInto);
    return true;
}

void UnbanAddress(const std::string& address) {
    // The text must equal the stored ban; a trailing dot is not treated as a prefix here, unlike
    // in HangUpAddressNodes.
    ExecSql("DELETE FROM bans WHERE ip = :ip", {{":ip", address}});
    LogLine("unbanned " + address);
}

std::string RunEventNow(const std::string& name) {
    // The first event with exactly this name runs and ends the search, so a second one of the same
    // name is not run.
    for (ScheduleEvent& event : ScheduleEvents)
        if (event.name == name) return name + ": " + RunScheduleEvent(event);
    return "There's no event " + name;
}

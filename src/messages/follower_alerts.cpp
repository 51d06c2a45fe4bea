// A post's follower alerts: one row per follower who may read the area, for the first reason of
// user, thread, area, and a live notice to the logged-in ones. Written in slices of followers in
// user order; the queue row keeps the last follower done, so a slice never repeats or skips one.
#include "messages/follower_alerts.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/node.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/message_base.h"
#include "messages/notices.h"
#include "messages/posting.h"
#include "messages/rights.h"
#include "platform/clock.h"
#include "terminal/written_text.h"

namespace {
// Set when a post queued alerts, and at start until the table is seen empty.
bool MayBeQueued = true;
// After a slice that failed (a full disk, a lock), the next try waits this long.
constexpr int64_t kRetryMs = 1000;
int64_t RetryAtMs = 0;
// The message rows' change count when a post last queued alerts (-1: none since the last step).
// The pass that stored the post writes no slice: a key that came in while the save held the loop
// is read by the next pass before the slice, not after it. Any other change of the messages (a
// reopened database too) moves the count, and the slice is not held back then.
int64_t QueuedAtChange = -1;

// Alerts the followers of the message above `after` in user order, at most `limit` of them;
// `last` is the last follower looked at (0 when none), `more` tells whether any may remain.
bool AlertSlice(const MessageRow& m, int64_t after, int64_t limit, int64_t& last, bool& more) {
    const int64_t root = ThreadRoot(m.id);
    // One row per follower who may read the area (a user gone from the table reads as level 0);
    // kinds sort 'user' > 'thread' > 'area', so MAX is the first reason.
    static const std::string followersSql =
        "SELECT f.user, MAX(f.kind), a.name FROM follows f JOIN areas a ON a.id = :a LEFT JOIN "
        "users u ON u.id = f.user WHERE ((f.kind = 'area' AND f.target = :a) OR (f.kind = "
        "'thread' AND f.target = :r) OR (f.kind = 'user' AND f.target = :w AND :w > 0)) AND "
        "f.user > :after AND f.user <> :w AND " +
        AreaReadClauseFor("a", "COALESCE(u.level, 0)", "f.user") +
        " GROUP BY f.user ORDER BY f.user LIMIT :n";
    const std::vector<SqlRow> rows = QueryRows(
        followersSql,
        {{":a", m.area}, {":r", root}, {":w", m.fromuser}, {":after", after}, {":n", limit}});
    more = static_cast<int64_t>(rows.size()) == limit;
    last = after;
    // Outside names and subjects go into a one-line notice: no control characters.
    const std::string writer = WrittenText(StripControlChars(m.fromname));
    const std::string subject = WrittenText(StripControlChars(FirstChars(m.subject, 30)));
    const int64_t now = NowSeconds();
    for (const SqlRow& r : rows) {
        const int64_t follower = r.Int(0);
        const std::string kind = r.Text(1);
        last = follower;
        std::string why;
        if (kind == "thread")
            why = "a thread you follow";
        else if (kind == "user")
            why = m.fromname + ", whom you follow";
        else
            why = r.Text(2) + ", which you follow";
        if (!ExecSql("INSERT INTO alerts(user, msg, why, made) VALUES(:u, :m, :w, :t)",
                     {{":u", follower}, {":m", m.id}, {":w", why}, {":t", now}}))
            return false;
        const std::string notice = "|13** " + writer + " posted \"" + subject + "\" (" +
                                   WrittenText(StripControlChars(why)) + ") **";
        AfterCommit([follower, notice] {
            for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
                Node& node = Nodes[i];
                if (node.inUse && node.userId == follower) NotifyNode(node, notice);
            }
        });
    }
    return true;
}

// One slice of the oldest queued post, in its own unit. False when it could not be stored.
bool WriteOneQueuedSlice(bool& empty) {
    empty = false;
    const std::optional<SqlRow> next =
        QueryRow("SELECT msg, after FROM alert_queue ORDER BY msg LIMIT 1");
    if (!next) {
        empty = true;
        return true;
    }
    const int64_t msg = next->Int(0);
    SqlSavepoint unit("queued_alerts");
    if (!unit.Begun()) return false;
    MessageRow m;
    int64_t last = 0;
    bool more = false;
    // A message deleted meanwhile alerts nobody.
    if (LoadMessage(msg, m) && !AlertSlice(m, next->Int(1), kAlertsPerStep, last, more))
        return false;
    const bool stored = more ? ExecSql("UPDATE alert_queue SET after = :l WHERE msg = :m",
                                       {{":l", last}, {":m", msg}})
                             : ExecSql("DELETE FROM alert_queue WHERE msg = :m", {{":m", msg}});
    return stored && unit.Commit();
}
}  // namespace

bool AlertFollowers(int64_t messageId) {
    MessageRow m;
    if (!LoadMessage(messageId, m)) return true;
    int64_t last = 0;
    bool more = false;
    if (!AlertSlice(m, 0, kAlertsWithThePost, last, more)) return false;
    if (!more) return true;
    // The rest in later steps; the queue row is stored (or not) with the post.
    if (!ExecSql("INSERT OR REPLACE INTO alert_queue(msg, after) VALUES(:m, :l)",
                 {{":m", messageId}, {":l", last}}))
        return false;
    MayBeQueued = true;
    QueuedAtChange = MessageRowChangeCount();
    return true;
}

void WriteQueuedAlerts() {
    if (!MayBeQueued || !DatabaseIsOpen() || InTransaction() || TickMs() < RetryAtMs) return;
    const bool justQueued = QueuedAtChange == MessageRowChangeCount();
    QueuedAtChange = -1;
    if (justQueued) return;
    bool empty = false;
    if (!WriteOneQueuedSlice(empty)) RetryAtMs = TickMs() + kRetryMs;
    if (empty) MayBeQueued = false;
}

int64_t QueuedAlertsNextDueMs() {
    const int64_t now = TickMs();
    // With no database there is nothing to write: a pass due at once would never let the loop
    // sleep.
    if (!MayBeQueued || !DatabaseIsOpen()) return now + 3600 * 1000;
    return std::max(now, RetryAtMs);
}

bool WriteAllQueuedAlerts() {
    if (!DatabaseIsOpen()) return true;
    for (;;) {
        bool empty = false;
        if (!WriteOneQueuedSlice(empty)) return false;
        if (empty) break;
    }
    MayBeQueued = false;
    return true;
}

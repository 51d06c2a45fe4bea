// Badge definitions, awards, the user's list and the badges block of Your stats.
#include "accounts/badges.h"

#include <algorithm>
#include <set>

#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "messages/notices.h"
#include "platform/clock.h"
#include "terminal/output.h"

// Decides who has earned which badge by running each definition's SQL test, stores the awards and
// shows them. LoadBadgeDefinitions has to run first: until then BadgeDefs is empty, nothing is
// awarded and titles fall back to their keys. AwardBadges and AwardPostBadges share
// AwardBadgesAmong, which skips held badges, inserts a row for each test passed and leaves the
// telling to AnnounceBadge after the commit. LoadUserBadges reads the rows back for
// ShowBadgesBlock.
std::vector<BadgeDef> BadgeDefs;

namespace {
// Stored times are local seconds already, so hours are taken from them with no zone change,
// and "now" is bound as the local now rather than SQLite's UTC clock.
const BadgeDef kBuiltInBadges[] = {
    {"first-post", "First words", "posted a message", "SELECT posts >= 1 FROM users WHERE id = :u"},
    {"writer", "Writer", "posted 25 messages", "SELECT posts >= 25 FROM users WHERE id = :u"},
    {"prolific", "Prolific", "posted 100 messages", "SELECT posts >= 100 FROM users WHERE id = :u"},
    {"regular", "Regular", "called 10 times", "SELECT calls >= 10 FROM users WHERE id = :u"},
    {"old-hand", "Old hand", "called 100 times", "SELECT calls >= 100 FROM users WHERE id = :u"},
    {"vintage", "Vintage", "a member for a year",
     "SELECT created <= :now - 365 * 86400 FROM users WHERE id = :u"},
    {"night-owl", "Night owl", "called between midnight and five",
     "SELECT COUNT(*) FROM callers WHERE user = :u AND CAST(strftime('%H', at, 'unixepoch') AS "
     "INTEGER) < 5"},
    {"early-bird", "Early bird", "called between five and seven in the morning",
     "SELECT COUNT(*) FROM callers WHERE user = :u AND CAST(strftime('%H', at, 'unixepoch') AS "
     "INTEGER) IN (5, 6)"},
    {"uploader", "Uploader", "uploaded a file", "SELECT uploads >= 1 FROM users WHERE id = :u"},
    {"librarian", "Librarian", "uploaded 10 files",
     "SELECT uploads >= 10 FROM users WHERE id = :u"},
    {"collector", "Collector", "downloaded 10 files",
     "SELECT downloads >= 10 FROM users WHERE id = :u"},
    {"artist", "ANSI artist", "drew ANSI art on the BBS",
     "SELECT COUNT(*) FROM ustats WHERE user = :u AND key = 'art'"},
    {"netmailer", "Netmailer", "sent netmail over FidoNet",
     "SELECT COUNT(*) FROM netmail_out WHERE fromuser = :u"},
    {"wall", "Graffiti", "wrote on the oneliners wall",
     "SELECT COUNT(*) FROM oneliners WHERE user = :u"},
    {"pollster", "Pollster", "started a poll",
     "SELECT COUNT(*) FROM polls WHERE createdby = (SELECT handle FROM users WHERE id = :u)"},
    {"liked", "Well liked", "got 10 reactions to messages",
     "SELECT COUNT(*) >= 10 FROM reactions r JOIN messages m ON m.id = r.msg WHERE m.fromuser "
     "= :u"},
    {"follower", "Follower", "followed an area, a thread or someone",
     "SELECT COUNT(*) FROM follows WHERE user = :u"},
    {"searcher", "Detective", "searched the BBS",
     "SELECT COUNT(*) FROM ustats WHERE user = :u AND key = 'search'"},
    {"chatterbox", "Chatterbox", "said 50 things in the teleconference",
     "SELECT COUNT(*) FROM ustats WHERE user = :u AND key = 'chat' AND n >= 50"},
    {"explorer", "Page turner", "looked at 50 teletext pages",
     "SELECT COUNT(*) FROM ustats WHERE user = :u AND key = 'pages' AND n >= 50"},
    {"dragon-slayer", "Dragon slayer", "slew the Wyrm in Varidada",
     "SELECT COUNT(*) FROM scores WHERE game = 'wyrm' AND user = :u"},
    {"grid-champion", "Grid champion", "won a round of Zazi Rarirav",
     "SELECT COUNT(*) FROM scores WHERE game = 'cycles' AND user = :u"},
    {"daruvived", "Rubble rouser", "won a Daruvived match",
     "SELECT COUNT(*) FROM scores WHERE game = 'daruvived-wins' AND user = :u"},
    {"merchant", "Merchant prince", "made 100,000 credits in Zuravirad",
     "SELECT COUNT(*) FROM star_players WHERE user = :u AND credits >= 100000"},
    {"graphics", "Graphic detail", "called with a RIPscrip or Sixel terminal",
     "SELECT COUNT(*) FROM ustats WHERE user = :u AND key IN ('rip', 'sixel')"},
    {"old-ways", "Old ways", "came in by NNTP, POP3, SMTP or IRC",
     "SELECT COUNT(*) FROM ustats WHERE user = :u AND key = 'inet'"},
};

// Runs as an AfterCommit callback, so the handle and the nodes are looked up then, not when the
// test passed. The definition comes from the callback's own copy and does not depend on BadgeDefs
// staying unchanged. A user on two nodes is told on both; one who has left gets only the log line.
void AnnounceBadge(int64_t userId, const BadgeDef& def) {
    LogLine("badge: " + HandleByUserId(userId) + " earned " + def.title);
    // The deed has to read on from "you": for the writer badge the notice ends "you posted 25
    // messages!".
    const std::string notice = "|14** A badge: |15" + def.title + "|14 - you " + def.deed + "! **";
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        Node& node = Nodes[i];
        if (node.inUse && node.userId == userId) NotifyNode(node, notice);
    }
}
}  // namespace

// Assigning replaces the whole list, so a second call does not double the badges. It also
// invalidates references into BadgeDefs, so it must not be called from inside a loop over them.
void LoadBadgeDefinitions() {
    BadgeDefs.assign(std::begin(kBuiltInBadges), std::end(kBuiltInBadges));
}

namespace {
// Picks the badges whose tests read users.posts. The keys are spelled out here, so a new
// post-count badge must be added here as well as to the table, or a post will not award it and it
// waits for the next AwardBadges.
bool IsPostBadge(const BadgeDef& def) {
    return def.key == "first-post" || def.key == "writer" || def.key == "prolific";
}

// Tests the badges the user lacks among those `among` picks (all when null), awarding those passed.
int64_t AwardBadgesAmong(int64_t userId, bool (*among)(const BadgeDef&)) {
    if (userId <= 0) return 0;
    std::set<std::string> held;
    for (const SqlRow& row :
         QueryRows("SELECT badge FROM badges WHERE user = :u", {{":u", userId}}))
        held.insert(row.Text(0));
    // Saves running the tests for someone who has everything. Comparing sizes is enough only while
    // each stored key is still defined, which is one reason keys must not change or be dropped.
    if (held.size() >= BadgeDefs.size()) return 0;
    int64_t awarded = 0;
    for (const BadgeDef& def : BadgeDefs) {
        if (held.count(def.key) || (among && !among(def))) continue;
        // Both names are bound for each test, though among the built-in ones only vintage reads
        // :now: it passes when the account was created at least 365 * 86400 = 31,536,000 seconds
        // before.
        const SqlParams params = {{":u", userId}, {":now", NowSeconds()}};
        // Tests answer with a comparison or a plain count. At 24 posts the writer test gives 0 and
        // at 25 it gives 1, while the follower test gives 3 for three follows, which passes just
        // the same.
        if (QueryInt(def.test, params, 0) <= 0) continue;
        // A failed write means the database is in trouble (full, locked): the rest would fail
        // too, and inside a caller's unit it must not go on writing.
        if (!ExecSql("INSERT OR IGNORE INTO badges(user, badge, made) VALUES(:u, :b, :now)",
                     {{":u", userId}, {":b", def.key}, {":now", NowSeconds()}}))
            break;
        // A row that was already there is no new badge.
        if (ChangedRows() == 0) continue;
        // Keeps the set in step with the table, so a key met again later in this loop is skipped
        // without running its test.
        held.insert(def.key);
        // Told only once the badge is stored: a post that is rolled back earns nothing.
        AfterCommit([userId, def] { AnnounceBadge(userId, def); });
        // Counts rows inserted, not notices sent. Inside a caller's unit these awards still depend
        // on that unit being committed.
        ++awarded;
    }
    return awarded;
}
}  // namespace

int64_t AwardBadges(int64_t userId) {
    return AwardBadgesAmong(userId, nullptr);
}

int64_t AwardPostBadges(int64_t userId) {
    return AwardBadgesAmong(userId, IsPostBadge);
}

int64_t LoadUserBadges(int64_t userId, std::vector<BadgeRow>& list) {
    // Cleared before the query, so a vector used again does not keep another user's badges, even
    // when this user has none.
    list.clear();
    for (const SqlRow& row : QueryRows(
             "SELECT badge, made FROM badges WHERE user = :u ORDER BY made", {{":u", userId}}))
        list.push_back(BadgeRow{row.Text(0), row.Int(1)});
    return static_cast<int64_t>(list.size());
}

std::string BadgeTitle(const std::string& key) {
    for (const BadgeDef& def : BadgeDefs)
        if (def.key == key) return def.title;
    return key;
}

void ShowBadgesBlock(Node& node, int64_t userId) {
    std::vector<BadgeRow> badges;
    if (LoadUserBadges(userId, badges) == 0) {
        PrintLine(node, "|07Badges      |08none yet: post, call, play, draw ...");
        return;
    }
    PrintLine(node, "|07Badges      |15" + std::to_string(badges.size()) + "|07 of " +
                        std::to_string(BadgeDefs.size()));
    std::string line;
    for (size_t i = 0; i < badges.size(); ++i) {
        line += "|14[" + BadgeTitle(badges[i].badge) + "] ";
        // Prints after each fourth badge and after the last. With six badges, i = 3 prints four
        // and i = 5 the other two; with exactly four, both conditions hold at i = 3 and the line
        // is printed once, with no empty one after it.
        if (i % 4 == 3 || i + 1 == badges.size()) {
            PrintLine(node, "            " + line);
            line.clear();
        }
    }
}

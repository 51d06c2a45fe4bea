// The web BBS search, following and profile pages.
#include "web/bbs/bbs_search.h"

#include <vector>

#include "accounts/badges.h"
#include "core/database.h"
#include "core/text.h"
#include "files/web_links.h"
#include "messages/follow.h"
#include "messages/message_base.h"
#include "messages/search.h"
#include "web/bbs/bbs_page.h"
#include "web/site_page.h"

namespace {

// Turns search results and database rows into HTML strings for three member pages. A search sends
// one query through messages, files and teletext pages in turn and joins their sections under the
// form, while the other two pages read rows with SQL of their own. Stored text is escaped or
// link-encoded at the point where it is joined into the markup. The search and following builders
// return only their own part, but the profile builder wraps its result in BbsPage. Viewing has
// side effects: a search raises two counters and the following page marks alerts seen.
constexpr int64_t kMessageHits = 50;
constexpr int64_t kFileHits = 30;
constexpr int64_t kPageHits = 30;
constexpr int64_t kAlertsShown = 40;

std::string Num(int64_t n) {
    return std::to_string(n);
}

// The link encoding with the single quote encoded too, for a single-quoted attribute.
std::string EncodeForQuotedLink(const std::string& text) {
    std::string out;
    // The quote is replaced after PercentEncodeLink has run; done before, the percent sign of %27
    // would itself be encoded. So O'Neil ends as O%27Neil and can't close the attribute early.
    for (char c : PercentEncodeLink(text))
        out += c == '\'' ? std::string("%27") : std::string(1, c);
    return out;
}

// A snippet on one line, escaped, with the matched words as mark elements.
std::string SnippetHtml(const std::string& snip) {
    std::string out;
    // Escaping comes before the markers are turned into tags, or the mark elements would be
    // escaped as well. The bytes 1 and 2 open and close a match: a snippet of "the", byte 1,
    // "cat", byte 2 becomes "the <mark>cat</mark>".
    for (char c : EscapeForHtml(CleanSearchSnippet(snip))) {
        if (c == '\x01')
            out += "<mark>";
        else if (c == '\x02')
            out += "</mark>";
        else
            out += c;
    }
    return out;
}

std::string MessageHits(const WebSession& session, const std::string& q) {
    std::vector<SearchHitRow> hits;
    SearchMessages(q, session.level, hits, kMessageHits, session.userId);
    // The number is that of the rows fetched, so it stops at kMessageHits. This heading is shown
    // for no hits too, while the file and page sections vanish when empty; a fruitless search
    // therefore still answers with "Messages (0)".
    std::string out = "<h2>Messages (" + Num(static_cast<int64_t>(hits.size())) + ")</h2>";
    if (hits.empty()) return out;
    out += "<table class=list>";
    for (const SearchHitRow& hit : hits)
        out += "<tr><td><a href=/bbs/msg/" + Num(hit.id) + ">" + EscapeForHtml(hit.subject) +
               "</a><br><span class=dim>" + SnippetHtml(hit.snip) + "</span><td>" +
               EscapeForHtml(hit.fromname) + "<td class=hide>" + EscapeForHtml(AreaName(hit.area)) +
               "<td class=n>" + TimeAgoText(hit.posted);
    return out + "</table>";
}

std::string FileHits(const WebSession& session, const std::string& q) {
    // Each hit is one string, "area/name|description", perhaps with more fields after another bar.
    // "GAMES/chess.zip|A board game|x" gives the area GAMES, the name chess.zip and the
    // description "A board game".
    std::vector<std::string> hits;
    // The search lists only the areas this member may see.
    SearchFiles(q, session.level, session.userId, hits, kFileHits);
    if (hits.empty()) return "";
    std::string out =
        "<h2>Files (" + Num(static_cast<int64_t>(hits.size())) + ")</h2><table class=list>";
    for (const std::string& hit : hits) {
        const size_t bar = hit.find('|');
        const std::string where = hit.substr(0, bar);
        std::string description = bar == std::string::npos ? "" : hit.substr(bar + 1);
        // With no second bar, find gives npos and substr keeps the whole description.
        description = description.substr(0, description.find('|'));
        const size_t slash = where.find('/');
        const std::string area = where.substr(0, slash);
        // A hit without a slash is all area and gets an empty name; adding 1 to npos would wrap to
        // 0 and repeat the area as the name.
        const std::string name = slash == std::string::npos ? "" : where.substr(slash + 1);
        out += "<tr><td><a href='/file/" + EncodeForQuotedLink(area) + "/" +
               EncodeForQuotedLink(name) + "'>" + EscapeForHtml(name) + "</a><td><a href='/files/" +
               EncodeForQuotedLink(area) + "'>" + EscapeForHtml(area) + "</a><td>" +
               EscapeForHtml(description);
    }
    return out + "</table>";
}

std::string PageHits(const WebSession& session, const std::string& q) {
    std::vector<std::string> hits;
    SearchPages(q, session.level, hits, kPageHits);
    if (hits.empty()) return "";
    std::string out = "<h2>Teletext pages (" + Num(static_cast<int64_t>(hits.size())) +
                      ")</h2><table class=list>";
    for (const std::string& hit : hits) {
        // Cut at the first bar only, so a later bar stays in the text: "1F0|News|today" links page
        // 1F0 and shows "News|today". A hit with no bar is all page number, with empty text.
        const size_t bar = hit.find('|');
        const std::string page = EscapeForHtml(hit.substr(0, bar));
        out += "<tr><td><a href=/teletext?page=" + page + ">" + page + "</a><td>" +
               EscapeForHtml(bar == std::string::npos ? "" : hit.substr(bar + 1));
    }
    return out + "</table>";
}

// The two words that TimeAgoText gives without a span of time are left as they are; "now ago"
// would read wrongly.
std::string LastCallText(int64_t lastcall) {
    const std::string ago = TimeAgoText(lastcall);
    return ago == "now" || ago == "never" ? ago : ago + " ago";
}

}  // namespace

std::string BbsSearchPage(const WebSession& session, const std::string& q) {
    std::string page =
        "<form method=get action=/bbs/search class=compose><p><input name=q value='" +
        EscapeForHtml(q) +
        "' autofocus placeholder='words to find'> <button>Search</button></p></form>";
    // A query of nothing but spaces gets the form and the help line, and returns before the
    // counters and the three searches.
    if (TrimSpaces(q).empty())
        return page +
               "<p class=dim>The message areas, the files and the teletext pages. Every word must "
               "be there; \"in quotes\" for a phrase.</p>";
    AddToStat("searches", 1);
    AddUserStat(session.userId, "search", 1);
    return page + MessageHits(session, q) + FileHits(session, q) + PageHits(session, q);
}

// Lists the newest alerts first, then the follows with a Stop button each, then a form to follow
// by handle. An alert whose message no longer exists drops out through the join.
std::string BbsFollowingPage(const WebSession& session) {
    const std::vector<SqlRow> alerts = QueryRows(
        "SELECT a.id, a.msg, a.why, a.made, m.subject, m.fromname, m.area FROM alerts a JOIN "
        "messages m ON m.id = a.msg WHERE a.user = :u ORDER BY a.id DESC LIMIT :n",
        {{":u", session.userId}, {":n", kAlertsShown}});
    std::string page = "<h2>New posts in what you follow</h2>";
    if (alerts.empty()) {
        page +=
            "<p class=dim>Nothing yet. Follow an area, a thread or a person, and their new "
            "posts show here (and on the BBS, Z).</p>";
    } else {
        page += "<table class=list>";
        for (const SqlRow& a : alerts)
            page += "<tr><td><a href=/bbs/msg/" + Num(a.Int(1)) + ">" + EscapeForHtml(a.Text(4)) +
                    "</a><td>" + EscapeForHtml(a.Text(5)) + "<td class='hide dim'>" +
                    EscapeForHtml(a.Text(2)) + "<td class=n>" + TimeAgoText(a.Int(3));
        page += "</table>";
    }
    // Runs after the rows are read and takes in all of the member's alerts, including those past
    // the kAlertsShown limit. The list above doesn't filter on seen, so a second visit still shows
    // them.
    ExecSql("UPDATE alerts SET seen = 1 WHERE user = :u", {{":u", session.userId}});
    page += "<h2>You follow</h2><table class=list>";
    const std::vector<SqlRow> follows = QueryRows(
        "SELECT kind, target FROM follows WHERE user = :u ORDER BY made", {{":u", session.userId}});
    // Each follow is a small form of its own that posts kind and t, the pair that identifies it,
    // along with the session's token that every POST must carry. The form at the foot sends a
    // typed handle in who instead of an id in t.
    for (const SqlRow& f : follows)
        page += "<tr><td>" + EscapeForHtml(FollowLabel(f.Text(0), f.Int(1))) +
                "<td><form method=post action=/bbs/follow class=inline>" + FormTokenInput(session) +
                "<input type=hidden name=kind value='" + EscapeForHtml(f.Text(0)) +
                "'><input type=hidden name=t value=" + Num(f.Int(1)) +
                "><input type=hidden name=back value=following><button "
                "class=small>Stop</button></form>";
    if (follows.empty()) page += "<tr><td class=dim>Nothing yet.";
    return page + "</table><form method=post action=/bbs/follow class=compose>" +
           FormTokenInput(session) +
           "<input type=hidden name=kind value=user><input type=hidden name=back "
           "value=following><p>Follow a person: <input name=who maxlength=30 placeholder='a "
           "handle'> <button>Follow</button></p></form>";
}

std::string BbsProfilePage(const WebSession& session, const std::string& handle) {
    const int64_t id = UserIdByHandle(handle);
    UserRow user;
    // An id of 0 means that nobody has the handle; a row that can't be loaded is answered the same
    // way, with an empty string.
    if (id == 0 || !LoadUserRow(id, user)) return "";
    std::string page = "<p class=dim>" + EscapeForHtml(user.location) +
                       (user.location.empty() ? "" : " &middot; ") + "joined " +
                       BbsDateText(user.created, false) + " &middot; last on " +
                       LastCallText(user.lastcall) + "</p>";
    page += "<table class=list><tr><td>Calls<td class=n>" + Num(user.calls) +
            "<tr><td>Messages<td class=n>" + Num(user.posts) + "<tr><td>Uploads<td class=n>" +
            Num(user.uploads) + "<tr><td>Downloads<td class=n>" + Num(user.downloads) + "</table>";
    std::vector<BadgeRow> badges;
    LoadUserBadges(id, badges);
    page += "<h2>Badges (" + Num(static_cast<int64_t>(badges.size())) + " of " +
            Num(static_cast<int64_t>(BadgeDefs.size())) + ")</h2><p class=badges>";
    // A badge row holds only a key and the time it was made, so the title and deed are looked up
    // in BadgeDefs. A key without a definition there draws nothing.
    for (const BadgeRow& badge : badges)
        for (const BadgeDef& def : BadgeDefs)
            if (def.key == badge.badge)
                page += "<span title='" +
                        EscapeForHtml(def.deed + ", " + BbsDateText(badge.made, false)) + "'>" +
                        EscapeForHtml(def.title) + "</span>";
    if (badges.empty()) page += "<span class=dim>None yet.</span>";
    page += "</p>";
    // Filtered by the viewer's level, not the author's: a level 10 viewer sees nothing from an
    // area with readlevel 20. Areas with an rgroup are left out whatever the level.
    const std::vector<SqlRow> latest = QueryRows(
        "SELECT m.id, m.subject, m.fromname, m.toname, m.posted, 0 AS replies FROM messages m "
        "JOIN areas a ON a.id = m.area WHERE m.fromuser = :u AND a.rgroup = '' AND a.readlevel "
        "<= :lv ORDER BY m.id DESC LIMIT 10",
        {{":u", id}, {":lv", session.level}});
    if (!latest.empty()) {
        page += "<h2>Latest messages</h2><table class=list>";
        for (const SqlRow& m : latest)
            page += "<tr><td><a href=/bbs/msg/" + Num(m.Int(0)) + ">" + EscapeForHtml(m.Text(1)) +
                    "</a><td class=n>" + TimeAgoText(m.Int(4));
        page += "</table>";
    }
    // Members get no button on their own profile. The form is the same in both states and only the
    // label depends on IsFollowing.
    if (id != session.userId)
        page +=
            "<form method=post action=/bbs/follow>" + FormTokenInput(session) +
            "<input type=hidden name=kind value=user><input type=hidden name=t value=" + Num(id) +
            "><input type=hidden name=back value=following><p><button class=small>" +
            (IsFollowing(session.userId, "user", id)
                 ? std::string("Following &#10003;")
                 : "Follow " + EscapeForHtml(user.handle) + "'s posts") +
            "</button></p></form>";
    // The title uses the handle as stored in the user row, not as it was typed in the request.
    return BbsPage(user.handle, page, &session);
}

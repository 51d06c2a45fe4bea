// The web BBS reading pages.
#include "web/bbs/bbs_reading.h"

#include <vector>

#include "core/database.h"
#include "core/text.h"
#include "messages/follow.h"
#include "messages/mail.h"
#include "messages/message_base.h"
#include "messages/rights.h"
#include "messages/thread_tree.h"
#include "web/bbs/bbs_page.h"
#include "web/site_page.h"

namespace {

// Builds the bodies of the reading pages from the message tables and the member's rights. The area
// list leads to an area page and that to a message page, which gathers the neighbours, reactions,
// thread and reply form around one message. The last-read mark ties them together: opening a
// message raises it, and the area and new-message pages compare ids with it to tell what is new.
// An empty string tells the router to answer with its 404 page, so a page with nothing to list
// still returns a line of text.
constexpr int64_t kAreaPageSize = 40;
// Applies to each area separately. The oldest unread messages come first, so the rest move into
// view as the member reads and the last-read mark rises.
constexpr int64_t kNewPerArea = 50;
constexpr int kQuotedLines = 6;

struct ReactionKind {
    const char* title;
    const char* symbol;
};
// The position sets the stored number: kind 1 is the first entry, kind 5 the last. Reordering
// would change the meaning of rows already in the reactions table, and a sixth entry would also
// need the loop in ReactionForm and the range test in ReactFromWeb widened.
const ReactionKind ReactionKinds[] = {
    {"Like", "\xF0\x9F\x91\x8D"}, {"Love", "\xE2\x99\xA5"},    {"Funny", "\xF0\x9F\x98\x84"},
    {"Wow", "\xF0\x9F\x98\xAE"},  {"Sad", "\xF0\x9F\x98\xA2"},
};

std::string Num(int64_t n) {
    return std::to_string(n);
}

std::string ReactionForm(const WebSession& session, int64_t messageId) {
    // Gives 0 when the member has not reacted, which matches no kind in the loop, so no button is
    // marked.
    const int64_t mine =
        QueryInt("SELECT COALESCE(MAX(kind), 0) FROM reactions WHERE msg = :m AND user = :u",
                 {{":m", messageId}, {":u", session.userId}});
    std::string form = "<form method=post action=/bbs/react class=react>" +
                       FormTokenInput(session) +
                       "<input type=hidden name=m value=" + Num(messageId) + ">";
    for (int64_t k = 1; k <= 5; ++k) {
        const int64_t n = QueryInt("SELECT COUNT(*) FROM reactions WHERE msg = :m AND kind = :k",
                                   {{":m", messageId}, {":k", k}});
        const ReactionKind& kind = ReactionKinds[k - 1];
        // The member's own reaction sends 0 instead of its number, and ReactFromWeb takes that as
        // a removal, so pressing it again withdraws it. With kind 2 chosen, the five buttons send
        // 1, 0, 3, 4 and 5. A count of zero is left out.
        form += "<button name=k value=" + Num(k == mine ? 0 : k) +
                (k == mine ? " class=mine" : "") + " title='" + kind.title + "'>" + kind.symbol +
                (n >= 1 ? " " + Num(n) : "") + "</button>";
    }
    return form + "</form>";
}

std::string ThreadSection(const MessageRow& message, int64_t root) {
    std::vector<ThreadRow> rows;
    // Reads every message of the area from the root's id onwards, other threads included; the
    // reply links are sorted out when the tree is built. This relies on replies having higher ids
    // than the root.
    for (const SqlRow& row :
         QueryRows("SELECT id, replyto, fromname, subject, posted FROM messages WHERE area = :a "
                   "AND id >= :r ORDER BY id",
                   {{":a", message.area}, {":r", root}}))
        rows.push_back({row.Int(0), row.Int(1), row.Text(2), row.Text(3), row.Int(4)});
    // A single row can hold no reply, so the tree is not built at all.
    if (rows.size() < 2) return "";
    std::string list;
    // The root is written here at depth 0, and AppendThreadTree then adds what hangs below it from
    // depth 1. Both are told which message is open.
    for (const ThreadRow& row : rows)
        if (row.id == root) {
            list +=
                ThreadTreeItem(root, row.subject, row.fromname, row.posted, 0, root == message.id);
            break;
        }
    AppendThreadTree(rows, root, 1, message.id, list);
    std::string linked;
    const std::string from = "href=/msg/";
    // Rewrites the tree's links so that they stay inside the member pages: "href=/msg/12" becomes
    // "href=/bbs/msg/12". Each round copies the text up to the next match, and the search resumes
    // after that match. When no match is left, the remaining text is copied whole and the loop
    // ends.
    for (size_t at = 0;;) {
        const size_t next = list.find(from, at);
        linked.append(list, at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos) break;
        linked += "href=/bbs/msg/";
        at = next + from.size();
    }
    size_t items = 0;
    // Counts the items really drawn. The earlier row count may have included messages of other
    // threads, so a message without replies can get this far and must still show no thread
    // section.
    for (size_t at = linked.find("<li"); at != std::string::npos; at = linked.find("<li", at + 3))
        ++items;
    if (items < 2) return "";
    return "<h2>The thread</h2><ul class=thread>" + linked + "</ul>";
}

std::string ReplyForm(const WebSession& session, const MessageRow& message) {
    // For a message "Hi\n" from Ann the box starts with " Ann wrote:\n > Hi\n\n"; the blank line
    // at the end leaves room for the answer. The text is raw here and is escaped when it goes into
    // the textarea.
    const std::string body = " " + message.fromname + " wrote:\n" + ReplyQuote(message.body) + "\n";
    return "<h2>Reply</h2><form method=post action=/bbs/post class=compose>" +
           FormTokenInput(session) + "<input type=hidden name=area value=" + Num(message.area) +
           "><input type=hidden name=replyto value=" + Num(message.id) +
           "><p>To <input name=to value='" + EscapeForHtml(message.fromname) +
           "' maxlength=30> Subject <input name=subject value='" +
           EscapeForHtml(ReplySubject(message.subject)) +
           "' maxlength=72></p><textarea name=body rows=8>" + EscapeForHtml(body) +
           "</textarea><p><button>Post the reply</button></p></form>";
}

}  // namespace

std::string ReplyQuote(const std::string& body) {
    std::string quote;
    std::vector<std::string> lines = SplitLines(body);
    // A body ends with a line feed; the empty piece after it is no line of the text.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    for (size_t i = 0; i < lines.size(); ++i) {
        // Index 6 is reached only when a seventh line exists, so a body of exactly six lines gets
        // no dots. This test comes before the signature test: a seventh line of "--" still gives
        // the dots.
        if (i == kQuotedLines) {
            quote += " > ...\n";
            break;
        }
        // The line is trimmed before the comparison, so the usual "-- " with a trailing space
        // counts as a signature line too. Neither it nor anything after it is quoted.
        if (TrimSpaces(lines[i]) == "--") break;
        quote += " > " + lines[i] + "\n";
    }
    return quote;
}

std::string BbsAreasPage(const WebSession& session) {
    std::vector<AreaListRow> areas;
    QueryReadableAreas(session.userId, session.level, areas);
    std::string page =
        "<table class=list><tr><th>Area<th class=n>Messages<th class=n>New<th class=hide>";
    for (const AreaListRow& a : areas) {
        const std::string unread =
            a.unread >= 1 ? "<b class=new>" + Num(a.unread) + "</b>" : Num(a.unread);
        page += "<tr><td><a href=/bbs/area/" + Num(a.id) + ">" + EscapeForHtml(a.name) +
                "</a><td class=n>" + Num(a.total) + "<td class=n>" + unread +
                "<td class='hide dim'>" + EscapeForHtml(a.description);
    }
    return page + "</table>";
}

std::string BbsNewMessagesPage(const WebSession& session) {
    std::vector<AreaListRow> areas;
    QueryReadableAreas(session.userId, session.level, areas);
    std::string page;
    bool any = false;
    for (const AreaListRow& a : areas) {
        // Areas without unread messages are passed over before the message query runs for them.
        if (a.unread == 0) continue;
        // Takes messages above the last-read mark, oldest first, so they can be read in the order
        // they were posted. The page itself does not move the mark.
        const std::vector<SqlRow> rows = QueryRows(
            "SELECT id, subject, fromname, toname, posted, 0 AS replies FROM messages "
            "WHERE area = :a AND id > :l ORDER BY id LIMIT :n",
            {{":a", a.id}, {":l", LastReadId(session.userId, a.id)}, {":n", kNewPerArea}});
        // The heading is written only once there are rows to put under it, and "any" then keeps
        // the closing text about having read everything from appearing.
        if (rows.empty()) continue;
        any = true;
        page += "<h2>" + EscapeForHtml(a.name) + "</h2><table class=list>";
        for (const SqlRow& m : rows)
            page += "<tr><td><a href=/bbs/msg/" + Num(m.Int(0)) + ">" + EscapeForHtml(m.Text(1)) +
                    "</a><td>" + EscapeForHtml(m.Text(2)) + "<td class=n>" + TimeAgoText(m.Int(4));
        page += "</table>";
    }
    if (!any) return "<p>You've read everything. <a href=/bbs>The areas &rarr;</a></p>";
    return page;
}

std::string BbsAreaPage(const WebSession& session, int64_t areaId, int64_t before) {
    const int64_t lastRead = LastReadId(session.userId, areaId);
    if (!SessionCanReadArea(session, areaId)) return "";
    // A value below 1 means that no starting point was given; the large bound then lets the newest
    // messages in.
    if (before < 1) before = 2147483647;
    // Pages are cut by id, not by offset, so messages posted between two requests do not shift the
    // older pages. The reply count covers direct answers only, not answers to those answers.
    const std::vector<SqlRow> rows = QueryRows(
        "SELECT id, subject, fromname, toname, posted, (SELECT COUNT(*) FROM messages r WHERE "
        "r.replyto = m.id) AS replies FROM messages m WHERE area = :a AND id < :b ORDER BY id "
        "DESC LIMIT :n",
        {{":a", areaId}, {":b", before}, {":n", kAreaPageSize}});
    const std::string id = Num(areaId);
    std::string page =
        "<form method=post action=/bbs/follow class=inline>" + FormTokenInput(session) +
        "<input type=hidden name=kind value=area><input type=hidden name=t value=" + id +
        "><p><a class=btn href=/bbs/post?area=" + id + ">Write a message</a> <button>" +
        (IsFollowing(session.userId, "area", areaId) ? "Following &#10003;" : "Follow this area") +
        "</button> <a href=/rss/" + id + " class=dim>RSS</a> <a href=/atom/" + id +
        " class=dim>Atom</a></p></form>";
    page += "<table class=list><tr><th>Subject<th>From<th class=hide>To<th class=n>When";
    for (const SqlRow& m : rows) {
        const std::string subject = EscapeForHtml(m.Text(1));
        // New means an id above the last-read mark. Since that mark is a single number per area,
        // opening a late message also takes the bold from the earlier ones.
        page += "<tr><td><a href=/bbs/msg/" + Num(m.Int(0)) + ">" +
                (m.Int(0) > lastRead ? "<b class=new>" + subject + "</b>" : subject) + "</a>";
        if (m.Int(5) != 0) page += " <span class=dim>(" + Num(m.Int(5)) + ")</span>";
        page += "<td>" + EscapeForHtml(m.Text(2)) + "<td class=hide>" + EscapeForHtml(m.Text(3)) +
                "<td class=n>" + TimeAgoText(m.Int(4));
    }
    page += "</table>";
    // A full page suggests that older messages may follow. The last row has the smallest id and
    // the query wants ids strictly below the bound: a page running from 140 down to 101 links to
    // before=101, and the next one starts at 100 or lower.
    if (static_cast<int64_t>(rows.size()) == kAreaPageSize)
        page += "<p><a href=/bbs/area/" + id + "?before=" + Num(rows.back().Int(0)) +
                ">Older &rarr;</a></p>";
    if (rows.empty()) page += "<p class=dim>Nothing here yet.</p>";
    return page;
}

// The note comes from the address, so it only selects one of the fixed texts and is not itself put
// on the page.
std::string BbsPostingNote(const std::string& note) {
    if (note == "held")
        return "<p class=note>Your message is waiting for the sysop to approve it: you'll have "
               "mail when they have.</p>";
    if (note == "rejected")
        return "<p class=note>Your message has words this BBS doesn't allow, so it wasn't "
               "posted.</p>";
    return "";
}

std::string BbsMessagePage(const WebSession& session, int64_t messageId) {
    MessageRow message;
    // The message has to load first, because the area to test is read from it. Both failures give
    // the same empty result.
    if (!LoadMessage(messageId, message) || !SessionCanReadArea(session, message.area)) return "";
    // Placed after the read test, so a refused request leaves the mark alone.
    RaiseLastRead(session.userId, message.area, messageId);
    const SqlParams around{{":a", message.area}, {":id", messageId}};
    // Neighbours are the nearest ids in the same area, whatever thread they belong to. 0 stands
    // for no neighbour and drops the link.
    const int64_t older =
        QueryInt("SELECT COALESCE(MAX(id), 0) FROM messages WHERE area = :a AND id < :id", around);
    const int64_t newer =
        QueryInt("SELECT COALESCE(MIN(id), 0) FROM messages WHERE area = :a AND id > :id", around);
    // The follow button always targets the root, so following from any reply means following the
    // whole thread. The back field carries the open message's id, which brings the member back to
    // this page afterwards.
    const int64_t root = ThreadRoot(messageId);
    std::string page = "<p><a href=/bbs/area/" + Num(message.area) + ">" +
                       EscapeForHtml(AreaName(message.area)) + "</a>";
    if (older != 0) page += " &middot; <a href=/bbs/msg/" + Num(older) + ">&larr; older</a>";
    if (newer != 0) page += " &middot; <a href=/bbs/msg/" + Num(newer) + ">newer &rarr;</a>";
    page +=
        " &middot; <form method=post action=/bbs/follow class=inline>" + FormTokenInput(session) +
        "<input type=hidden name=kind value=thread><input type=hidden name=t value=" + Num(root) +
        "><input type=hidden name=back value=" + Num(messageId) + "><button class=small>" +
        (IsFollowing(session.userId, "thread", root) ? "Following the thread &#10003;"
                                                     : "Follow the thread") +
        "</button></form>";
    page += "</p><p><b>" + EscapeForHtml(message.fromname) + "</b> to " +
            EscapeForHtml(message.toname) + " &middot; <span class=dim>" +
            BbsDateText(message.posted, true) + "</span></p>";
    page += "<pre class=msg>" + EscapeForHtml(message.body) + "</pre>";
    page += ReactionForm(session, messageId);
    page += ThreadSection(message, root);
    // Being allowed to read an area does not imply being allowed to write in it, so the reply form
    // has a test of its own.
    if (CanWriteArea(message.area, session.level, session.userId))
        page += ReplyForm(session, message);
    return page;
}

std::string BbsWriteMessagePage(const WebSession& session, int64_t areaId) {
    // The read test must stay beside the level test: AreaWriteLevel gives 0 for an area that does
    // not exist, which the level test alone could let through.
    if (!SessionCanReadArea(session, areaId) || session.level < AreaWriteLevel(areaId))
        return "<p class=bad>You can't post in that area.</p>";
    const std::string id = Num(areaId);
    return "<p>In <a href=/bbs/area/" + id + ">" + EscapeForHtml(AreaName(areaId)) +
           "</a></p><form method=post action=/bbs/post class=compose>" + FormTokenInput(session) +
           "<input type=hidden name=area value=" + id +
           "><p>To <input name=to value=All maxlength=30> Subject <input name=subject "
           "maxlength=72 autofocus required></p><textarea name=body rows=12 "
           "required></textarea><p><button>Post it</button></p></form>";
}

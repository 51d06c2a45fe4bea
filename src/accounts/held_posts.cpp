// The held-posts queue: approving, turning down and the screen that shows one post at a time.
#include "accounts/held_posts.h"

#include <optional>

#include "accounts/sysop_menu.h"
#include "core/database.h"
#include "core/log.h"
#include "core/text.h"
#include "messages/mail.h"
#include "messages/message_base.h"
#include "messages/posting.h"
#include "messages/safe_text.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Mail from the queue carries this name with sender id 0, so it names no particular account,
// whoever made the decision.
constexpr const char* kSysopName = "Sysop";

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A row with fromuser 0 has no account to write to, so the call does nothing for it. Both outcomes
// can therefore pass on the id from the row without a check of their own.
void MailWriter(int64_t user, const std::string& subject, const std::string& body) {
    if (user != 0) StoreMail(0, kSysopName, user, subject, body, "");
}

// The first held post after the id, or the oldest when there is none after it.
std::optional<SqlRow> HeldPostAfter(int64_t afterId) {
    // The comparison is strict, so passing the id last seen gives the one behind it.
    // ShowHeldMessage reads these columns by position, 0 for id up to 7 for posted, so a change in
    // their order has to be made there too.
    const char* sql =
        "SELECT id, area, fromname, toname, subject, body, reason, posted FROM heldposts WHERE "
        "id > :a ORDER BY id LIMIT 1";
    std::optional<SqlRow> row = QueryRow(sql, {{":a", afterId}});
    // Wraps round to the start. With posts 3, 7 and 9 held, asking after 9 finds nothing, and the
    // second query, from 0, gives 3. When afterId is already 0 it would only repeat the first
    // query, so it is skipped.
    if (!row && afterId != 0) row = QueryRow(sql, {{":a", int64_t{0}}});
    return row;
}

void ShowBody(Node& node, const std::string& body) {
    std::string text;
    // Carriage returns are left out so that wrapping and splitting have only "\n" to deal with.
    for (char c : SafeTerminalText(body))
        if (c != '\r') text += c;
    const std::vector<std::string> lines =
        SplitLines(WrapText(text, static_cast<int>(node.cols - 1), "\n"));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (static_cast<int64_t>(i) >= node.rows - 10) {
            PrintLine(node, "|08...");
            break;
        }
        SetColour(node, 7, 0);
        EmitText(node, lines[i]);
        SendNewLine(node);
    }
}
}  // namespace

int64_t CountHeldPosts() {
    return QueryInt("SELECT COUNT(*) FROM heldposts");
}

// Works in the order read, store, delete, log, mail. Storing has to come before the delete: a
// failed store returns early with the row untouched, so the sysop can try again.
int64_t ApproveHeldPost(int64_t heldId, const std::string& who) {
    std::optional<SqlRow> r = QueryRow(
        "SELECT area, fromuser, fromname, toname, subject, body, replyto FROM heldposts WHERE id "
        "= :id",
        {{":id", heldId}});
    if (!r) return 0;
    const int64_t area = r->Int(0), fromuser = r->Int(1);
    const std::string fromname = r->Text(2), subject = r->Text(4);
    const int64_t id =
        StoreMessage(area, fromuser, fromname, r->Text(3), subject, r->Text(5), r->Int(6));
    // This 0 looks the same to the caller as the one for a missing row. HandleHeldMessageKey tells
    // them apart by checking whether the row is still there.
    if (id <= 0) return 0;
    ExecSql("DELETE FROM heldposts WHERE id = :id", {{":id", heldId}});
    const std::string areaName = QueryText("SELECT name FROM areas WHERE id = :a", {{":a", area}});
    LogLine(who + " approved " + fromname + "'s message in " + areaName);
    MailWriter(fromuser, "Your message was approved",
               "Your message " + Quoted(subject) + " is now in " + areaName + ".\n");
    return id;
}

// The row's values are read before the delete because the log line and the mail still need them.
// The name in who goes only to the log, and the reason only to the writer's mail.
bool RejectHeldPost(int64_t heldId, const std::string& who, const std::string& reason) {
    std::optional<SqlRow> r = QueryRow(
        "SELECT fromuser, subject, fromname FROM heldposts WHERE id = :id", {{":id", heldId}});
    if (!r) return false;
    const int64_t fromuser = r->Int(0);
    const std::string subject = r->Text(1);
    ExecSql("DELETE FROM heldposts WHERE id = :id", {{":id", heldId}});
    LogLine(who + " turned down " + r->Text(2) + "'s message " + Quoted(subject));
    std::string body = "Your message " + Quoted(subject) + " wasn't approved by the sysop.\n";
    if (!reason.empty()) body += "Why: " + reason + "\n";
    MailWriter(fromuser, "Your message wasn't approved", body);
    return true;
}

// Two node vars drive this screen: "heldAt" is the id to look behind, "heldId" the post on show.
// With 3, 7 and 9 held, heldAt 0 shows 3, and N sets heldAt to 3, which shows 7. Approving 7
// leaves heldAt at 3, so the redraw shows 9.
void ShowHeldMessage(Node& node) {
    const int64_t count = CountHeldPosts();
    std::optional<SqlRow> row;
    if (count > 0) row = HeldPostAfter(VarInt(node, "heldAt"));
    if (!row) {
        // Nothing counted, or counted but unreadable: either way there is nothing to show, and
        // starting over again would never end.
        node.vars["heldAt"] = "0";
        ShowTitleBar(node, "Held messages");
        PrintLine(node, "|07Nothing is waiting.");
        PressAKey(node, kStateSysopMenu);
        return;
    }
    // The keys act on this id and not on a place in the queue, so a queue that changes meanwhile
    // can't turn the sysop's answer onto another post.
    node.vars["heldId"] = std::to_string(row->Int(0));
    ShowTitleBar(node, "Held messages (" + std::to_string(count) + " waiting)");
    PrintLine(node, "|07In   |14" + AreaName(row->Int(1)) + "  |08(" +
                        StripControlChars(row->Text(6)) + ")");
    PrintLine(node, "|07From |15" + StripControlChars(row->Text(2)) + "|07 to |15" +
                        StripControlChars(row->Text(3)) + "|08, " + TimeAgoText(row->Int(7)));
    PrintLine(node, "|07Re   |15" + StripControlChars(row->Text(4)));
    // The floor of 0 matters: a negative width turned into size_t would ask for an enormous
    // string.
    PrintLine(node,
              "|08" + std::string(static_cast<size_t>(std::max<int64_t>(0, node.cols - 1)), '-'));
    ShowBody(node, row->Text(5));
    SendNewLine(node);
    ShowPrompt(node, "|15A|07pprove  |15R|07eject  |15N|07ext  |15Q|07uit |08» |15", kStateHeld);
}

void HandleHeldMessageKey(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    const int64_t id = VarInt(node, "heldId");
    if (k == "A") {
        // A result of 0 counts as a failure only while the row still exists. If the post was dealt
        // with elsewhere in the meantime, the screen simply moves on to the next one.
        if (ApproveHeldPost(id, SysopActor(node)) == 0 &&
            QueryInt("SELECT COUNT(*) FROM heldposts WHERE id = :id", {{":id", id}}) > 0) {
            PrintLine(node, "|CR|12It couldn't be posted.");
            PressAKey(node, kStateHeld);
            return;
        }
        GoToState(node, kStateHeld);
    } else if (k == "R") {
        SendNewLine(node);
        AskLine(node, "|07Why (for its writer; Enter: no reason): |15", kStateHeldReason, 60, "");
    } else if (k == "N") {
        // The post stays held; only the marker moves, so it comes round again after the last one.
        node.vars["heldAt"] = std::to_string(id);
        GoToState(node, kStateHeld);
    } else if (k == "Q" || k == "ESC") {
        GoToState(node, kStateSysopMenu);
    }
}

void HandleRejectReason(Node& node, const std::string& line) {
    // A line holding just the escape character calls the rejection off, and as "heldAt" hasn't
    // moved the same post is shown again. An empty line is different: it rejects without a reason.
    if (line != "\x1b")
        RejectHeldPost(VarInt(node, "heldId"), SysopActor(node),
                       TrimSpaces(StripControlChars(line)));
    GoToState(node, kStateHeld);
}

// Storing, listing, reading and deleting private mail.
#include "messages/mail.h"

#include "core/database.h"
#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "messages/notices.h"
#include "messages/safe_text.h"
#include "platform/clock.h"

// Keeps private mail as rows of the mail table and tells an addressee who is online. DeliverMail
// ties the two together: it stores first and announces only when it got a row id, 0 meaning
// failure. The functions that list, load, mark, delete or count mail all match on the addressee's
// id, so one user's id never reaches another user's mail.
int64_t StoreMail(int64_t fromUser, const std::string& fromName, int64_t toUser,
                  const std::string& subject, const std::string& body,
                  const std::string& replyAddr) {
    if (!ExecSql("INSERT INTO mail(fromuser, fromname, touser, subject, body, sent, replyaddr) "
                 "VALUES(:f, :fn, :t, :s, :b, :now, :r)",
                 {{":f", fromUser},
                  {":fn", fromName},
                  {":t", toUser},
                  {":s", subject},
                  {":b", body},
                  {":now", NowSeconds()},
                  {":r", replyAddr}}))
        return 0;
    // Read straight after the INSERT, because a further insert would replace the value.
    const int64_t id = LastInsertId();
    return id > 0 ? id : 0;
}

void TellMailAddressee(int64_t toUser, const std::string& fromName) {
    // Guests have user id 0: mail to no one must not be announced to every guest.
    if (toUser == 0) return;
    // The sender's name may come from outside (SMTP, the web): no terminal escapes.
    const std::string from = SafeWrittenText(fromName);
    // Nodes count from 1. The loop doesn't stop at a match, so someone logged in on several nodes
    // is told on each.
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        Node& node = Nodes[i];
        if (node.inUse && node.userId == toUser)
            NotifyNode(node, "|13** New private mail from " + from + " **");
    }
}

int64_t DeliverMail(int64_t fromUser, const std::string& fromName, int64_t toUser,
                    const std::string& subject, const std::string& body,
                    const std::string& replyAddr) {
    const int64_t id = StoreMail(fromUser, fromName, toUser, subject, body, replyAddr);
    // Without a stored row there is nothing to read, so no notice goes out.
    if (id != 0) TellMailAddressee(toUser, fromName);
    return id;
}

// Newest first by id, at most limit rows. The body isn't fetched; LoadMail gets it when a mail is
// opened.
std::vector<MailListRow> ListMail(int64_t user, int64_t limit) {
    std::vector<MailListRow> list;
    for (const SqlRow& r :
         QueryRows("SELECT id, fromname, subject, sent, isread FROM mail WHERE touser = :u "
                   "ORDER BY id DESC LIMIT :lim",
                   {{":u", user}, {":lim", limit}})) {
        MailListRow row;
        // Columns are read by position, so these numbers must follow the order in the SELECT.
        row.id = r.Int(0);
        row.fromname = r.Text(1);
        row.subject = r.Text(2);
        row.sent = r.Int(3);
        row.isread = r.Int(4);
        list.push_back(row);
    }
    return list;
}

// False, with out untouched, both when the id doesn't exist and when the mail belongs to someone
// else. Loading doesn't mark it read; MarkMailRead does.
bool LoadMail(int64_t id, int64_t user, MailRow& out) {
    const auto r = QueryRow(
        "SELECT id, fromuser, fromname, touser, subject, body, sent, isread, replyaddr FROM mail "
        "WHERE id = :id AND touser = :u",
        {{":id", id}, {":u", user}});
    if (!r) return false;
    out.id = r->Int(0);
    out.fromuser = r->Int(1);
    out.fromname = r->Text(2);
    out.touser = r->Int(3);
    out.subject = r->Text(4);
    out.body = r->Text(5);
    out.sent = r->Int(6);
    out.isread = r->Int(7);
    out.replyaddr = r->Text(8);
    return true;
}

// The user in the condition means that an id of someone else's mail changes no row.
bool MarkMailRead(int64_t id, int64_t user) {
    return ExecSql("UPDATE mail SET isread = 1 WHERE id = :id AND touser = :u",
                   {{":id", id}, {":u", user}});
}

// Deletes the row itself, so the mail can't be loaded afterwards.
bool DeleteMail(int64_t id, int64_t user) {
    return ExecSql("DELETE FROM mail WHERE id = :id AND touser = :u", {{":id", id}, {":u", user}});
}

std::string ReplySubject(const std::string& subject) {
    // Stops prefixes from piling up: "RE: Hello" stays as it is, while "Hello" becomes "Re:
    // Hello". Subjects shorter than three characters, even empty ones, simply get the prefix.
    if (UpperAscii(subject.substr(0, 3)) == "RE:") return subject;
    return "Re: " + subject;
}

int64_t CountUnreadMail(int64_t user) {
    // Guests share id 0 and have no mailbox, so they get 0 without a query.
    if (user == 0) return 0;
    return QueryInt("SELECT COUNT(*) FROM mail WHERE touser = :u AND isread = 0", {{":u", user}},
                    0);
}

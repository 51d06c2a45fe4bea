// POP3 commands in the AUTHORIZATION and TRANSACTION states and the rendering of a mail row.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "services/mail_format.h"
#include "services/pop3.h"

namespace {

// Drives a mail session from login to deletion, one command line at a time. Pop3Command splits the
// line and picks Authorization while the session's userId is 0, Transaction afterwards. A
// successful PASS loads the caller's mail ids into maildrop and a parallel deletedMarks, which
// later commands address by message number through Pop3MessageId. Messages are rendered from their
// rows whenever text or sizes are needed, and DELE only sets a mark that Quit turns into SQL
// deletes. LIST, STAT and RETR must agree on sizes, so they share RenderMailRow and Pop3Octets.
void Authorization(LineSession& s, const std::string& command, const std::string& arg) {
    if (command == "CAPA") {
        for (const char* l : {"+OK Capability list follows", "USER", "UIDL", "TOP", "RESP-CODES"})
            QueueReplyLine(s, l);
        if (CanStartTls(s)) QueueReplyLine(s, "STLS");
        QueueReplyLine(s, std::string("IMPLEMENTATION Orvik-") + kSoftwareVersion);
        QueueReplyLine(s, ".");
    } else if (command == "USER") {
        // The name isn't looked up here, so the reply is the same whether or not such a handle
        // exists.
        s.pendingUser = arg;
        QueueReplyLine(s, "+OK Now PASS");
    } else if (command == "PASS") {
        if (s.pendingUser.empty()) {
            QueueReplyLine(s, "-ERR USER first");
        } else if (PasswordRefused(s)) {
            QueueReplyLine(s, "-ERR [AUTH] Passwords only over TLS here: port " +
                                  std::to_string(BoardSettings.pop3s_port));
        } else {
            // The callback captures nothing and works on the session handed to it; an id of 0
            // means the login was refused.
            LineLogin(s, s.pendingUser, arg, "pop3", [](LineSession& session, int64_t id) {
                if (!id) {
                    QueueReplyLine(session, "-ERR [AUTH] That handle and password aren't right");
                    if (session.failures >= 3) session.closing = 1;
                    return;
                }
                session.maildrop.clear();
                // The order by id fixes the message numbers for the session, and MaildropSizes
                // relies on it to take the first and last entries as its id range. Mail arriving
                // later isn't in this list.
                for (const SqlRow& r :
                     QueryRows("SELECT id FROM mail WHERE touser = :u ORDER BY id", {{":u", id}}))
                    session.maildrop.push_back(r.Int(0));
                // One mark per maildrop entry, at the same index; the two must always have equal
                // length, since the loops index both with one counter.
                session.deletedMarks.assign(session.maildrop.size(), 0);
                QueueReplyLine(session, "+OK " + session.handle + " has " +
                                            std::to_string(session.maildrop.size()) + " messages");
            });
        }
    } else if (command == "QUIT") {
        QueueReplyLine(s, "+OK Goodbye");
        s.closing = 1;
    } else if (command == "STLS") {
        // A name already given by USER rules out the switch, so a login is not begun in the clear
        // and finished over TLS.
        if (!CanStartTls(s) || !s.pendingUser.empty()) {
            QueueReplyLine(s, "-ERR STLS isn't possible now");
            return;
        }
        // Queued before the relay starts, because the client waits for this line in plain text
        // before it begins the handshake.
        QueueReplyLine(s, "+OK Begin TLS negotiation");
        if (!StartTlsRelay(s)) QueueReplyLine(s, "-ERR Can't start TLS");
    } else if (command == "APOP" || command == "AUTH") {
        QueueReplyLine(s, "-ERR Use USER and PASS");
    } else {
        QueueReplyLine(s, "-ERR Log in first: USER and PASS");
    }
}

// Serves both LIST and UIDL, with a number for one message or without for the whole list. The
// unique id is built from the row id, so it stays the same from one session to the next while
// message numbers shift.
void ListLines(LineSession& s, const std::string& arg, bool uidl) {
    if (!arg.empty()) {
        const int64_t id = Pop3MessageId(s, arg);
        // On 0 Pop3MessageId has already queued the error, so nothing more may be sent.
        if (id)
            QueueReplyLine(s, "+OK " + arg + " " +
                                  (uidl ? "mail-" + std::to_string(id)
                                        : std::to_string(Pop3Octets(RenderMailMessage(id)))));
        return;
    }
    // UIDL needs no sizes, so it skips rendering the maildrop; the lambda below then never touches
    // the empty vector.
    const std::vector<int64_t> sizes = uidl ? std::vector<int64_t>() : MaildropSizes(s);
    auto value = [&](size_t i) {
        return uidl ? "mail-" + std::to_string(s.maildrop[i]) : std::to_string(sizes[i]);
    };
    QueueReplyLine(s, "+OK");
    // Marked messages are left out but the rest keep their numbers: with 2 of 3 marked, the list
    // shows 1 and 3.
    for (size_t i = 0; i < s.maildrop.size(); ++i)
        if (!s.deletedMarks[i]) QueueReplyLine(s, std::to_string(i + 1) + " " + value(i));
    QueueReplyLine(s, ".");
}

// Carries out the marks left by DELE; until this runs, RSET can still undo them.
void Quit(LineSession& s) {
    int64_t deleted = 0;
    for (size_t i = 0; i < s.maildrop.size(); ++i) {
        if (!s.deletedMarks[i]) continue;
        // The touser condition keeps the delete to rows that still belong to this caller.
        ExecSql("DELETE FROM mail WHERE id = :id AND touser = :u",
                {{":id", s.maildrop[i]}, {":u", s.userId}});
        ++deleted;
    }
    if (deleted > 0)
        LogLine("pop3: " + s.handle + " deleted " + std::to_string(deleted) + " messages");
    QueueReplyLine(s, "+OK Goodbye");
    s.closing = 1;
}

void Transaction(LineSession& s, const std::string& command, const std::string& arg) {
    // The message number alone: for "TOP 3 10" arg is "3 10" and this is "3". Without a space it
    // is the whole argument.
    const std::string first = arg.substr(0, arg.find(' '));
    if (command == "CAPA") {
        for (const char* l : {"+OK Capability list follows", "UIDL", "TOP", "RESP-CODES", "."})
            QueueReplyLine(s, l);
    } else if (command == "STAT") {
        int64_t count = 0, total = 0;
        // The sizes cover marked entries too, so the loop has to skip those itself.
        const std::vector<int64_t> sizes = MaildropSizes(s);
        for (size_t i = 0; i < s.maildrop.size(); ++i) {
            if (s.deletedMarks[i]) continue;
            ++count;
            total += sizes[i];
        }
        QueueReplyLine(s, "+OK " + std::to_string(count) + " " + std::to_string(total));
    } else if (command == "LIST" || command == "UIDL") {
        ListLines(s, arg, command == "UIDL");
    } else if (command == "RETR" || command == "TOP") {
        const int64_t id = Pop3MessageId(s, first);
        if (!id) return;
        std::string text = RenderMailMessage(id);
        if (command == "RETR") {
            // Only RETR sets the flag; a TOP preview leaves the mail unread.
            ExecSql("UPDATE mail SET isread = 1 WHERE id = :id", {{":id", id}});
        } else {
            // Without a line count TOP sends the head alone, as with 0.
            const size_t sp = arg.find(' ');
            text = Pop3TopExcerpt(
                text, sp == std::string::npos ? 0 : LeadingInteger(TrimSpaces(arg.substr(sp + 1))));
        }
        // Counted on the text before dot-stuffing, so any added dots are not part of the figure.
        QueueReplyLine(s, "+OK " + std::to_string(Pop3Octets(text)) + " octets");
        SendDotStuffedText(s, text);
        QueueReplyLine(s, ".");
    } else if (command == "DELE") {
        const int64_t id = Pop3MessageId(s, arg);
        if (!id) return;
        // Pop3MessageId has just checked the same number against the maildrop, so the number less
        // one is a valid index.
        s.deletedMarks[static_cast<size_t>(LeadingInteger(arg) - 1)] = 1;
        QueueReplyLine(s, "+OK Message " + arg + " deleted");
    } else if (command == "RSET") {
        s.deletedMarks.assign(s.maildrop.size(), 0);
        QueueReplyLine(s, "+OK");
    } else if (command == "NOOP") {
        QueueReplyLine(s, "+OK");
    } else if (command == "QUIT") {
        Quit(s);
    } else {
        QueueReplyLine(s, "-ERR Unknown command");
    }
}

// The sender of a netmail in the gateway form, from replyaddr "Name@z:n/f.p" or "z:n/f.p".
std::string NetmailSender(const std::string& fromname, const std::string& replyaddr) {
    // The last @ is taken, so a name that contains one doesn't spoil the address after it.
    const size_t at = replyaddr.rfind('@');
    const std::string addr = at == std::string::npos ? replyaddr : replyaddr.substr(at + 1);
    const size_t colon = addr.find(':'), slash = addr.find('/');
    const std::string zone = addr.substr(0, colon);
    const std::string net =
        colon == std::string::npos || slash == std::string::npos || slash < colon
            ? ""
            : addr.substr(colon + 1, slash - colon - 1);
    std::string node = slash == std::string::npos ? "" : addr.substr(slash + 1);
    std::string point;
    const size_t dot = node.find('.');
    if (dot != std::string::npos) {
        point = node.substr(dot + 1);
        node = node.substr(0, dot);
    }
    // A bracketed suffix is cut from the local part but kept in the display name; with no match,
    // substr takes the whole name.
    const size_t paren = fromname.find(" (");
    std::string out =
        HeaderSafeText(fromname) + " <" + LocalPartFromName(fromname.substr(0, paren)) + "@";
    if (!point.empty() && point != "0") out += "p" + point + ".";
    return out + "f" + node + ".n" + net + ".z" + zone + "." + kFidoGatewayDomain + ">";
}

}  // namespace

void Pop3Command(LineSession& s, const std::string& rawLine) {
    // "top 3 10" becomes command "TOP" and argument "3 10"; only the command is upper-cased.
    const std::string line = TrimSpaces(rawLine);
    const size_t sp = line.find(' ');
    const std::string command = UpperAscii(line.substr(0, sp));
    const std::string arg = sp == std::string::npos ? "" : TrimSpaces(line.substr(sp + 1));
    if (s.userId == 0)
        Authorization(s, command, arg);
    else
        Transaction(s, command, arg);
}

// Numbers run from 1 and index maildrop at n - 1. Both failures queue their own -ERR, so a caller
// just returns on 0.
int64_t Pop3MessageId(LineSession& s, const std::string& argument) {
    const int64_t n = LeadingInteger(argument);
    if (n < 1 || n > static_cast<int64_t>(s.maildrop.size())) {
        QueueReplyLine(s, "-ERR No such message");
        return 0;
    }
    if (s.deletedMarks[static_cast<size_t>(n - 1)]) {
        QueueReplyLine(s, "-ERR That message is deleted");
        return 0;
    }
    return s.maildrop[static_cast<size_t>(n - 1)];
}

// "a\nb\n" is 4 bytes with 2 line feeds, so it counts as 6. It expects text without CRs, which
// RenderMailRow provides.
int64_t Pop3Octets(const std::string& text) {
    const int64_t lf = std::count(text.begin(), text.end(), '\n');
    return static_cast<int64_t>(text.size()) + lf;
}

// The blank line after the head is always included. With k = 1, "H\n\nx\ny\n" gives "H\n\nx\n"; a
// k of 0 or less gives just the head, and a k beyond the body gives all of it.
std::string Pop3TopExcerpt(const std::string& text, int64_t k) {
    const size_t pair = text.find("\n\n");
    if (pair == std::string::npos) return text;
    std::string out = text.substr(0, pair + 2);
    size_t pos = pair + 2;
    for (int64_t taken = 0; taken < k && pos < text.size(); ++taken) {
        const size_t lf = text.find('\n', pos);
        // A last line without a line feed gets one, so the terminating dot starts on its own line.
        if (lf == std::string::npos) {
            out += text.substr(pos) + "\n";
            break;
        }
        out += text.substr(pos, lf + 1 - pos);
        pos = lf + 1;
    }
    return out;
}

namespace {

// The message of one row of "SELECT fromname, touser, subject, body, sent, replyaddr"; the
// addressee's address is the caller's (the same for a whole maildrop).
std::string RenderMailRow(int64_t mailId, const SqlRow& row, const std::string& to) {
    const std::string fromname = row.Text(0);
    const std::string replyaddr = row.Text(5);
    const std::string& host = BoardSettings.hostname;
    // Mail with a reply address is taken as netmail and gets the gateway form; other mail gets an
    // address on this board.
    const std::string sender = replyaddr.empty() ? MailFromAddress(HeaderSafeText(fromname))
                                                 : NetmailSender(fromname, replyaddr);
    std::string text = "Return-Path: <" + LocalPartFromName(fromname) + "@" + host + ">\n";
    text += "From: " + sender + "\n";
    text += "To: " + to + "\n";
    text += "Subject: " + EncodeHeaderWord(HeaderSafeText(row.Text(2))) + "\n";
    text += "Date: " + MailDate(row.Int(4)) + "\n";
    text += "Message-ID: <mail-" + std::to_string(mailId) + "@" + host + ">\n";
    text +=
        "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
        "Content-Transfer-Encoding: 8bit\n\n";
    // The body without its CRs, a run between them at a time: a mail may be megabytes.
    const std::string& body = row.Text(3);
    // For "a\r\nb" this appends "a", then "\nb". The min turns "not found" into the body's end, so
    // the last run is copied and pos then passes the size, ending the loop.
    for (size_t pos = 0; pos < body.size();) {
        const size_t cr = std::min(body.find('\r', pos), body.size());
        text.append(body, pos, cr - pos);
        pos = cr + 1;
    }
    // The headers are already in text, so back() is valid even for an empty body.
    if (text.back() != '\n') text += '\n';
    return text;
}

std::string AddresseeOf(int64_t user) {
    return MailFromAddress(HeaderSafeText(HandleByUserId(user)));
}

}  // namespace

std::string RenderMailMessage(int64_t mailId) {
    const auto row =
        QueryRow("SELECT fromname, touser, subject, body, sent, replyaddr FROM mail WHERE id = :id",
                 {{":id", mailId}});
    if (!row) return {};
    return RenderMailRow(mailId, *row, AddresseeOf(row->Int(1)));
}

std::vector<int64_t> MaildropSizes(const LineSession& s) {
    std::vector<int64_t> sizes(s.maildrop.size(), 0);
    if (s.maildrop.empty()) return sizes;
    // One query for the whole maildrop; rows gone since it was loaded keep the size 0.
    std::unordered_map<int64_t, size_t> index;
    // Maps a row id back to its maildrop position, so the query's rows may come in any order.
    for (size_t i = 0; i < s.maildrop.size(); ++i) index[s.maildrop[i]] = i;
    // Looked up once, since all the rows share this addressee.
    const std::string to = AddresseeOf(s.userId);
    for (const SqlRow& r :
         QueryRows("SELECT fromname, touser, subject, body, sent, replyaddr, id "
                   "FROM mail WHERE touser = :u AND id >= :lo AND id <= :hi",
                   {{":u", s.userId}, {":lo", s.maildrop.front()}, {":hi", s.maildrop.back()}})) {
        // The id range can also hold rows that aren't in this session's maildrop; they are
        // skipped.
        const auto it = index.find(r.Int(6));
        if (it == index.end()) continue;
        // Rendered in full, because headers, encoding and dropped CRs make the size differ from
        // the stored body's length.
        sizes[it->second] = Pop3Octets(RenderMailRow(r.Int(6), r, to));
    }
    return sizes;
}

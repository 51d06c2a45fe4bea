// Articles as served: selection by number or message-id, the header lines, References, the
// body, the overview and single header fields.
#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <utility>

#include "core/database.h"
#include "core/settings.h"
#include "core/text.h"
#include "messages/rights.h"
#include "services/mail_format.h"
#include "services/nntp.h"

namespace {

constexpr int kMaxReferences = 20;

int64_t CountLf(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

// The size and line count of ArticleBodyText(message), counted without making it: an overview
// of a large group gives both for every message.
void ArticleBodyFigures(const MessageRow& message, int64_t& bytes, int64_t& lines) {
    const std::string& raw = message.body;
    const int64_t crs = std::count(raw.begin(), raw.end(), '\r');
    const size_t lastKept = raw.find_last_not_of('\r');
    const int64_t added = lastKept == std::string::npos || raw[lastKept] != '\n' ? 1 : 0;
    bytes = static_cast<int64_t>(raw.size()) - crs + added;
    lines = CountLf(raw) + added;
}

std::string GroupOfArea(int64_t area) {
    return NntpGroupName(AreaName(area));
}

// A string value of the row moved out (the row is spent), else its text.
std::string TakeText(SqlRow& r, size_t i) {
    if (i < r.values.size())
        if (std::string* t = std::get_if<std::string>(&r.values[i])) return std::move(*t);
    return r.Text(i);
}

// The row of SELECT id, area, fromuser, fromname, toname, subject, body, posted, replyto.
void TakeMessage(SqlRow& r, MessageRow& m) {
    m.id = r.Int(0);
    m.area = r.Int(1);
    m.fromuser = r.Int(2);
    m.fromname = TakeText(r, 3);
    m.toname = TakeText(r, 4);
    m.subject = TakeText(r, 5);
    m.body = TakeText(r, 6);
    m.posted = r.Int(7);
    m.replyto = r.Int(8);
}

// The message when the session may read it, with its area's name: one query for what
// LoadMessage, IsAreaVisible and AreaName read.
bool ReadableArticle(const LineSession& s, int64_t id, MessageRow& m, std::string& areaName) {
    if (id <= 0) return false;
    std::vector<SqlRow> rows = QueryRows(
        "SELECT m.id, m.area, m.fromuser, m.fromname, m.toname, m.subject, m.body, m.posted, "
        "m.replyto, a.name FROM messages m JOIN areas a ON a.id = m.area WHERE m.id = :id AND " +
            AreaReadClause(s.level, s.userId, "a"),
        {{":id", id}});
    if (rows.empty()) return false;
    TakeMessage(rows.front(), m);
    areaName = TakeText(rows.front(), 9);
    return true;
}

// "<" + id + "@" + hostname + ">", as MessageIdOf makes it, appended.
void AppendMessageId(std::string& out, int64_t id) {
    char digits[24];
    const size_t n =
        static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, id).ptr - digits);
    const std::string& host = BoardSettings.hostname;
    const size_t at = out.size();
    out.resize(at + n + host.size() + 3);
    char* p = out.data() + at;
    *p++ = '<';
    p = std::copy_n(digits, n, p);
    *p++ = '@';
    p = std::copy_n(host.data(), host.size(), p);
    *p = '>';
}

// The replyto chain above the message id, nearest first, read in one query and added to
// chain[count..] while fewer than kMaxReferences are there; the new count.
int ReadParentChain(int64_t id, int64_t* chain, int count) {
    for (const SqlRow& r : QueryRows(
             "WITH RECURSIVE up(id, n) AS (SELECT replyto, 1 FROM messages WHERE id = :id AND "
             "replyto != 0 UNION ALL SELECT m.replyto, up.n + 1 FROM up JOIN messages m ON "
             "m.id = up.id WHERE m.replyto != 0 AND up.n < :max) SELECT id FROM up ORDER BY n",
             {{":id", id}, {":max", int64_t{kMaxReferences - count}}})) {
        if (count >= kMaxReferences) break;
        chain[count++] = r.Int(0);
    }
    return count;
}

// ReferencesOf appended to out.
void AppendReferences(std::string& out, const MessageRow& message,
                      const std::unordered_map<int64_t, int64_t>* known) {
    int64_t chain[kMaxReferences];
    int count = 0;
    int64_t id = message.replyto;
    while (id != 0 && count < kMaxReferences) {
        chain[count++] = id;
        if (known) {
            const auto it = known->find(id);
            if (it != known->end()) {
                id = it->second;
                continue;
            }
        }
        count = ReadParentChain(id, chain, count);
        break;
    }
    out.reserve(out.size() + static_cast<size_t>(count) * (BoardSettings.hostname.size() + 24));
    for (int i = count - 1; i >= 0; --i) {
        if (i != count - 1) out += ' ';
        AppendMessageId(out, chain[i]);
    }
}

// Reading marks raised by ARTICLE and BODY, by (user, area): written together once a pass, so
// a pass that serves many articles makes one write and not one each.
std::map<std::pair<int64_t, int64_t>, int64_t> PendingReadMarks;

// The article an argument names; 0 after the refusal. byId tells the message-id form.
int64_t SelectArticle(LineSession& s, const std::string& arg, MessageRow& m, bool& byId,
                      std::string& areaName) {
    byId = !arg.empty() && arg[0] == '<';
    if (byId) {
        if (!ReadableArticle(s, MessageNumberFromId(arg), m, areaName)) {
            QueueReplyLine(s, "430 No article with that message-id");
            return 0;
        }
        return m.id;
    }
    if (s.nntpGroup == 0) {
        QueueReplyLine(s, "412 No newsgroup selected");
        return 0;
    }
    const int64_t n = arg.empty() ? s.nntpArticle : LeadingInteger(arg);
    if (arg.empty() && n == 0) {
        QueueReplyLine(s, "420 Current article number is invalid");
        return 0;
    }
    if (!ReadableArticle(s, n, m, areaName) || m.area != s.nntpGroup) {
        QueueReplyLine(s, "423 No article with that number");
        return 0;
    }
    if (!arg.empty()) s.nntpArticle = n;
    return n;
}

// Rows of a long range are read and answered this many at a time, a part each pass, so one
// OVER of a big group never holds the loop for long.
constexpr int64_t kRangeRowsAPart = 500;
constexpr size_t kKnownParentsKept = 50000;

// The messages of the selected group from..to, at most limit of them, for OVER and HDR.
std::vector<MessageRow> MessagesFrom(int64_t area, int64_t from, int64_t to, int64_t limit) {
    std::vector<SqlRow> rows = QueryRows(
        "SELECT id, area, fromuser, fromname, toname, subject, body, posted, replyto FROM "
        "messages WHERE area = :a AND id >= :f AND id <= :t ORDER BY id LIMIT :n",
        {{":a", area}, {":f", from}, {":t", to}, {":n", limit}});
    std::vector<MessageRow> out(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) TakeMessage(rows[i], out[i]);
    return out;
}

void WriteHeaders(LineSession& s, const MessageRow& m, const std::string& group) {
    const std::string& host = BoardSettings.hostname;
    QueueReplyLine(s, "Path: " + host + "!not-for-mail");
    QueueReplyLine(s, "From: " + MailFromAddress(HeaderSafeText(m.fromname)));
    QueueReplyLine(s, "Newsgroups: " + group);
    QueueReplyLine(s, "Subject: " + EncodeHeaderWord(HeaderSafeText(m.subject)));
    QueueReplyLine(s, "Date: " + MailDate(m.posted));
    QueueReplyLine(s, "Message-ID: " + MessageIdOf(m.id));
    std::string refs = "References: ";
    AppendReferences(refs, m, nullptr);
    if (refs.size() > 12) QueueReplyLine(s, refs);
    if (!m.toname.empty() && LowerAscii(m.toname) != "all")
        QueueReplyLine(s, "X-Comment-To: " + EncodeHeaderWord(HeaderSafeText(m.toname)));
    QueueReplyLine(s, "MIME-Version: 1.0");
    QueueReplyLine(s, "Content-Type: text/plain; charset=UTF-8");
    QueueReplyLine(s, "Content-Transfer-Encoding: 8bit");
    int64_t bytes = 0, lines = 0;
    ArticleBodyFigures(m, bytes, lines);
    QueueReplyLine(s, "Lines: " + std::to_string(lines));
    QueueReplyLine(s, "Xref: " + host + " " + group + ":" + std::to_string(m.id));
}

// Answers the range one part at a time: a line per message by lineOf, then ".".
void AnswerRange(
    LineSession& s, const std::string& range,
    std::function<std::string(const MessageRow&, const std::unordered_map<int64_t, int64_t>&)>
        lineOf) {
    int64_t from = 0, to = 0;
    ParseArticleRange(range, s.nntpArticle, from, to);
    const int64_t area = s.nntpGroup;
    // The parents met so far, kept over the parts: a reply's parent is older, so a thread's
    // references come from here and not from a query each (cleared when it grows large).
    auto part = [area, next = from, to, lineOf = std::move(lineOf),
                 known = std::unordered_map<int64_t, int64_t>()](LineSession& session) mutable {
        const std::vector<MessageRow> rows = MessagesFrom(area, next, to, kRangeRowsAPart);
        if (known.size() > kKnownParentsKept) known.clear();
        for (const MessageRow& m : rows) known[m.id] = m.replyto;
        for (const MessageRow& m : rows) QueueReplyLine(session, lineOf(m, known));
        if (static_cast<int64_t>(rows.size()) < kRangeRowsAPart || rows.back().id >= to) {
            QueueReplyLine(session, ".");
            return true;
        }
        next = rows.back().id + 1;
        return false;
    };
    if (!part(s)) s.moreReply = std::move(part);
}

// The overview line with the From field given (a range makes it once a writer).
std::string OverviewLineFrom(const MessageRow& m, const std::string& from,
                             const std::unordered_map<int64_t, int64_t>* known) {
    int64_t bytes = 0, lines = 0;
    ArticleBodyFigures(m, bytes, lines);
    std::string out;
    out.reserve(128 + m.subject.size() + from.size());
    out += std::to_string(m.id);
    out += '\t';
    out += HeaderSafeText(m.subject);
    out += '\t';
    out += from;
    out += '\t';
    out += MailDate(m.posted);
    out += '\t';
    AppendMessageId(out, m.id);
    out += '\t';
    AppendReferences(out, m, known);
    out += '\t';
    out += std::to_string(bytes + lines);
    out += '\t';
    out += std::to_string(lines);
    return out;
}

}  // namespace

bool CanReadArticle(const LineSession& s, int64_t id, MessageRow* out) {
    MessageRow m;
    std::string areaName;
    if (!ReadableArticle(s, id, m, areaName)) return false;
    if (out) *out = std::move(m);
    return true;
}

std::string ReferencesOf(const MessageRow& message,
                         const std::unordered_map<int64_t, int64_t>* known) {
    std::string out;
    AppendReferences(out, message, known);
    return out;
}

void NoteArticleRead(int64_t userId, int64_t areaId, int64_t messageId) {
    if (userId == 0) return;
    int64_t& mark = PendingReadMarks[{userId, areaId}];
    mark = std::max(mark, messageId);
}

void WriteNntpReadMarks() {
    if (PendingReadMarks.empty()) return;
    if (PendingReadMarks.size() == 1) {  // one statement is a write of its own
        const auto& [key, messageId] = *PendingReadMarks.begin();
        RaiseLastRead(key.first, key.second, messageId);
        PendingReadMarks.clear();
        return;
    }
    // One write for all. When it can't begin (another process held the lock past the
    // time-out, which is logged) the marks are let go rather than waited for again one by one:
    // they only go up, and the next article read raises them.
    SqlSavepoint unit("nntp_read_marks");
    if (unit.Begun()) {
        for (const auto& [key, messageId] : PendingReadMarks)
            RaiseLastRead(key.first, key.second, messageId);
        unit.Commit();
    }
    PendingReadMarks.clear();
}

std::string ArticleBodyText(const MessageRow& message) {
    const std::string& raw = message.body;
    std::string body;
    body.reserve(raw.size() + 1);
    for (size_t pos = 0; pos < raw.size();) {
        const size_t cr = std::min(raw.find('\r', pos), raw.size());
        body.append(raw, pos, cr - pos);
        pos = cr + 1;
    }
    if (body.empty() || body.back() != '\n') body += '\n';
    return body;
}

void WriteArticleHeaders(LineSession& s, const MessageRow& m) {
    WriteHeaders(s, m, GroupOfArea(m.area));
}

std::string ArticleHeaderValue(const MessageRow& m, const std::string& field) {
    const std::string f = LowerAscii(field);
    if (f == "subject") return HeaderSafeText(m.subject);
    if (f == "from") return MailFromAddress(HeaderSafeText(m.fromname));
    if (f == "date") return MailDate(m.posted);
    if (f == "message-id") return MessageIdOf(m.id);
    if (f == "references") return ReferencesOf(m);
    if (f == "newsgroups") return GroupOfArea(m.area);
    if (f == "x-comment-to") return HeaderSafeText(m.toname);
    int64_t bytes = 0, lines = 0;
    ArticleBodyFigures(m, bytes, lines);
    if (f == ":bytes" || f == "bytes") return std::to_string(bytes + lines);
    if (f == ":lines" || f == "lines") return std::to_string(lines);
    return {};
}

std::string OverviewLine(const MessageRow& m, const std::unordered_map<int64_t, int64_t>* known) {
    return OverviewLineFrom(m, MailFromAddress(HeaderSafeText(m.fromname)), known);
}

void NntpArticleVerb(LineSession& s, const std::string& verb, const std::string& args) {
    MessageRow m;
    bool byId = false;
    std::string areaName;
    const int64_t n = SelectArticle(s, args, m, byId, areaName);
    if (n == 0) return;
    const std::string shown = std::to_string(byId ? 0 : n) + " " + MessageIdOf(m.id);
    if (verb == "STAT") {
        QueueReplyLine(s, "223 " + shown);
        return;
    }
    if (verb == "ARTICLE") QueueReplyLine(s, "220 " + shown + " article");
    if (verb == "HEAD") QueueReplyLine(s, "221 " + shown + " head");
    if (verb == "BODY") QueueReplyLine(s, "222 " + shown + " body");
    if (verb != "BODY") WriteHeaders(s, m, NntpGroupName(areaName));
    if (verb == "ARTICLE") QueueReplyLine(s, "");
    if (verb != "HEAD") {
        SendDotStuffedText(s, ArticleBodyText(m));
        NoteArticleRead(s.userId, m.area, m.id);
    }
    QueueReplyLine(s, ".");
}

void NntpNextLast(LineSession& s, bool next) {
    if (s.nntpGroup == 0) {
        QueueReplyLine(s, "412 No newsgroup selected");
        return;
    }
    if (s.nntpArticle == 0) {
        QueueReplyLine(s, "420 Current article number is invalid");
        return;
    }
    const int64_t id =
        QueryInt(next ? "SELECT COALESCE(MIN(id), 0) FROM messages WHERE area = :a AND id > :id"
                      : "SELECT COALESCE(MAX(id), 0) FROM messages WHERE area = :a AND id < :id",
                 {{":a", s.nntpGroup}, {":id", s.nntpArticle}});
    if (id == 0) {
        QueueReplyLine(s, next ? "421 No next article" : "422 No previous article");
        return;
    }
    s.nntpArticle = id;
    QueueReplyLine(s, "223 " + std::to_string(id) + " " + MessageIdOf(id) + " retrieved");
}

void NntpOver(LineSession& s, const std::string& args) {
    if (!args.empty() && args[0] == '<') {
        MessageRow m;
        bool byId = false;
        std::string areaName;
        if (SelectArticle(s, args, m, byId, areaName) == 0) return;
        QueueReplyLine(s, "224 Overview information follows");
        QueueReplyLine(s, OverviewLine(m));
        QueueReplyLine(s, ".");
        return;
    }
    if (s.nntpGroup == 0) {
        QueueReplyLine(s, "412 No newsgroup selected");
        return;
    }
    if (args.empty() && s.nntpArticle == 0) {
        QueueReplyLine(s, "420 Current article number is invalid");
        return;
    }
    QueueReplyLine(s, "224 Overview information follows");
    // Rows of one writer follow each other often: their From field is made once for the run.
    AnswerRange(
        s, args,
        [name = std::string(), host = std::string(), from = std::string()](
            const MessageRow& m, const std::unordered_map<int64_t, int64_t>& known) mutable {
            if (from.empty() || m.fromname != name || BoardSettings.hostname != host) {
                name = m.fromname;
                host = BoardSettings.hostname;
                from = MailFromAddress(HeaderSafeText(m.fromname));
            }
            return OverviewLineFrom(m, from, &known);
        });
}

void NntpHdr(LineSession& s, const std::string& verb, const std::string& args) {
    const size_t sp = args.find(' ');
    const std::string field = args.substr(0, sp);
    const std::string rest = sp == std::string::npos ? "" : TrimSpaces(args.substr(sp + 1));
    const std::string code = verb == "HDR" ? "225 Headers follow" : "221 Headers follow";
    if (!rest.empty() && rest[0] == '<') {
        MessageRow m;
        bool byId = false;
        std::string areaName;
        if (SelectArticle(s, rest, m, byId, areaName) == 0) return;
        QueueReplyLine(s, code);
        QueueReplyLine(s, "0 " + ArticleHeaderValue(m, field));
        QueueReplyLine(s, ".");
        return;
    }
    if (s.nntpGroup == 0) {
        QueueReplyLine(s, "412 No newsgroup selected");
        return;
    }
    QueueReplyLine(s, code);
    if (rest.empty() && s.nntpArticle == 0) {
        QueueReplyLine(s, ".");
        return;
    }
    AnswerRange(s, rest, [field](const MessageRow& m, const std::unordered_map<int64_t, int64_t>&) {
        return std::to_string(m.id) + " " + ArticleHeaderValue(m, field);
    });
}

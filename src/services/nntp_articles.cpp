// Articles as served: selection by number or message-id, the header lines, References, the
// body, the overview and single header fields.
#include <algorithm>
#include <functional>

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

// The article an argument names; 0 after the refusal. byId tells the message-id form.
int64_t SelectArticle(LineSession& s, const std::string& arg, MessageRow& m, bool& byId) {
    byId = !arg.empty() && arg[0] == '<';
    if (byId) {
        if (!CanReadArticle(s, MessageNumberFromId(arg), &m)) {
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
    if (!CanReadArticle(s, n, &m) || m.area != s.nntpGroup) {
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
    std::vector<MessageRow> out;
    for (const SqlRow& r : QueryRows(
             "SELECT id, area, fromuser, fromname, toname, subject, body, posted, replyto FROM "
             "messages WHERE area = :a AND id >= :f AND id <= :t ORDER BY id LIMIT :n",
             {{":a", area}, {":f", from}, {":t", to}, {":n", limit}})) {
        MessageRow m;
        FillMessage(r, m);
        out.push_back(std::move(m));
    }
    return out;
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

}  // namespace

bool CanReadArticle(const LineSession& s, int64_t id, MessageRow* out) {
    MessageRow m;
    if (id <= 0 || !LoadMessage(id, m) || !IsAreaVisible(m.area, s.level, s.userId)) return false;
    if (out) *out = std::move(m);
    return true;
}

std::string ReferencesOf(const MessageRow& message,
                         const std::unordered_map<int64_t, int64_t>* known) {
    std::vector<std::string> ids;
    int64_t id = message.replyto;
    while (id != 0 && static_cast<int>(ids.size()) < kMaxReferences) {
        ids.insert(ids.begin(), MessageIdOf(id));
        if (known) {
            const auto it = known->find(id);
            if (it != known->end()) {
                id = it->second;
                continue;
            }
        }
        id = QueryInt("SELECT replyto FROM messages WHERE id = :id", {{":id", id}});
    }
    std::string out;
    for (const std::string& r : ids) out += (out.empty() ? "" : " ") + r;
    return out;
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
    const std::string& host = BoardSettings.hostname;
    const std::string group = GroupOfArea(m.area);
    QueueReplyLine(s, "Path: " + host + "!not-for-mail");
    QueueReplyLine(s, "From: " + MailFromAddress(HeaderSafeText(m.fromname)));
    QueueReplyLine(s, "Newsgroups: " + group);
    QueueReplyLine(s, "Subject: " + EncodeHeaderWord(HeaderSafeText(m.subject)));
    QueueReplyLine(s, "Date: " + MailDate(m.posted));
    QueueReplyLine(s, "Message-ID: " + MessageIdOf(m.id));
    const std::string refs = ReferencesOf(m);
    if (!refs.empty()) QueueReplyLine(s, "References: " + refs);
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
    int64_t bytes = 0, lines = 0;
    ArticleBodyFigures(m, bytes, lines);
    return std::to_string(m.id) + "\t" + HeaderSafeText(m.subject) + "\t" +
           MailFromAddress(HeaderSafeText(m.fromname)) + "\t" + MailDate(m.posted) + "\t" +
           MessageIdOf(m.id) + "\t" + ReferencesOf(m, known) + "\t" +
           std::to_string(bytes + lines) + "\t" + std::to_string(lines);
}

void NntpArticleVerb(LineSession& s, const std::string& verb, const std::string& args) {
    MessageRow m;
    bool byId = false;
    const int64_t n = SelectArticle(s, args, m, byId);
    if (n == 0) return;
    const std::string shown = std::to_string(byId ? 0 : n) + " " + MessageIdOf(m.id);
    if (verb == "STAT") {
        QueueReplyLine(s, "223 " + shown);
        return;
    }
    if (verb == "ARTICLE") QueueReplyLine(s, "220 " + shown + " article");
    if (verb == "HEAD") QueueReplyLine(s, "221 " + shown + " head");
    if (verb == "BODY") QueueReplyLine(s, "222 " + shown + " body");
    if (verb != "BODY") WriteArticleHeaders(s, m);
    if (verb == "ARTICLE") QueueReplyLine(s, "");
    if (verb != "HEAD") {
        SendDotStuffedText(s, ArticleBodyText(m));
        if (s.userId != 0) RaiseLastRead(s.userId, m.area, m.id);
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
        if (SelectArticle(s, args, m, byId) == 0) return;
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
    AnswerRange(s, args,
                [](const MessageRow& m, const std::unordered_map<int64_t, int64_t>& known) {
                    return OverviewLine(m, &known);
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
        if (SelectArticle(s, rest, m, byId) == 0) return;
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

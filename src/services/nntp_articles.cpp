// Articles as served: selection by number or message-id, the header lines, References, the
// body, the overview and single header fields.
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
    int64_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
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
    auto part = [area, next = from, to, lineOf = std::move(lineOf)](LineSession& session) mutable {
        const std::vector<MessageRow> rows = MessagesFrom(area, next, to, kRangeRowsAPart);
        std::unordered_map<int64_t, int64_t> known;
        known.reserve(rows.size());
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
    std::string body;
    body.reserve(message.body.size() + 1);
    for (char c : message.body)
        if (c != '\r') body += c;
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
    QueueReplyLine(s, "Lines: " + std::to_string(CountLf(ArticleBodyText(m))));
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
    const std::string body = ArticleBodyText(m);
    if (f == ":bytes" || f == "bytes")
        return std::to_string(static_cast<int64_t>(body.size()) + CountLf(body));
    if (f == ":lines" || f == "lines") return std::to_string(CountLf(body));
    return {};
}

std::string OverviewLine(const MessageRow& m, const std::unordered_map<int64_t, int64_t>* known) {
    const std::string body = ArticleBodyText(m);
    const int64_t lines = CountLf(body);
    return std::to_string(m.id) + "\t" + HeaderSafeText(m.subject) + "\t" +
           MailFromAddress(HeaderSafeText(m.fromname)) + "\t" + MailDate(m.posted) + "\t" +
           MessageIdOf(m.id) + "\t" + ReferencesOf(m, known) + "\t" +
           std::to_string(static_cast<int64_t>(body.size()) + lines) + "\t" + std::to_string(lines);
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

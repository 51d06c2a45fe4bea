// The NNTP command line: the order of checks, the session verbs, log-in, lists, groups and
// NEWNEWS.
#include <cctype>

#include "core/database.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "messages/rights.h"
#include "platform/clock.h"
#include "services/mail_format.h"
#include "services/nntp.h"

namespace {

// Splits a line into verb and arguments, applies the TLS and log-in checks, then runs the verb or
// hands it to the article functions. What lasts between commands lives in the LineSession: the
// pending handle, the user and level, the selected group and the current article. GROUP and
// LISTGROUP set the last two, which NEXT, OVER and the article verbs depend on. Group rows are not
// kept: they are queried again for each lookup, so a change of rights shows at the next command.
// POST only prepares the session to collect a block, which PostNntpArticle handles later.
const char* const kAuthRequired =
    "480 Authentication required (AUTHINFO USER and PASS with your BBS handle)";

// Log-in takes two commands: USER only stores the handle, and its 381 comes without looking the
// handle up. PASS does the check, and needs a stored handle first.
void Authinfo(LineSession& s, const std::string& args) {
    if (s.userId != 0) {
        QueueReplyLine(s, "502 Already logged in");
        return;
    }
    const std::string sub = UpperAscii(args.substr(0, args.find(' ')));
    // Five is the four letters of USER or PASS plus one space. "PASS my secret" leaves "my
    // secret", with its inner space kept, as a password may hold spaces.
    const std::string rest = args.size() > 5 ? args.substr(5) : "";
    if (sub == "USER") {
        s.pendingUser = TrimSpaces(rest);
        QueueReplyLine(s, "381 Password required");
        return;
    }
    if (sub != "PASS") {
        QueueReplyLine(s, "501 AUTHINFO USER or PASS");
        return;
    }
    if (s.pendingUser.empty()) {
        QueueReplyLine(s, "482 USER first");
        return;
    }
    // Refused before LineLogin, so a password sent over such a connection is not even checked.
    if (PasswordRefused(s)) {
        QueueReplyLine(s, "483 Passwords only over TLS here: port " +
                              std::to_string(BoardSettings.nntps_port));
        return;
    }
    // The outcome comes through a callback that uses the session it is given and captures nothing,
    // so it doesn't rely on this call's references. An id of 0 is a failed log-in; the refusal is
    // queued before the session is marked for closing.
    LineLogin(s, s.pendingUser, rest, "nntp", [](LineSession& session, int64_t id) {
        if (id) {
            QueueReplyLine(session, "281 Welcome, " + session.handle);
            return;
        }
        QueueReplyLine(session, "481 That handle and password aren't right");
        if (session.failures >= 3) session.closing = 1;
    });
}

void List(LineSession& s, const std::string& args) {
    const size_t sp = args.find(' ');
    std::string keyword = UpperAscii(args.substr(0, sp));
    const std::string wildmats = sp == std::string::npos ? "" : TrimSpaces(args.substr(sp + 1));
    if (keyword.empty()) keyword = "ACTIVE";
    // No wildmat means every group. It needs its own test, because GroupMatchesWildmats reads an
    // empty list as one empty pattern, which matches no group name.
    auto matches = [&](const NntpGroupRow& g) {
        return wildmats.empty() || GroupMatchesWildmats(wildmats, g.group);
    };
    if (keyword == "ACTIVE") {
        QueueReplyLine(s, "215 Newsgroups follow");
        for (const NntpGroupRow& g : ListNntpGroups(s)) {
            if (!matches(g)) continue;
            // A session without a log-in may have a level that allows writing, but POST refuses
            // it, so the flag shown is "n".
            const bool post = s.userId != 0 && CanWriteArea(g.id, s.level, s.userId);
            QueueReplyLine(s, g.group + " " + std::to_string(g.high) + " " + std::to_string(g.low) +
                                  (post ? " y" : " n"));
        }
        QueueReplyLine(s, ".");
    } else if (keyword == "NEWSGROUPS") {
        QueueReplyLine(s, "215 Descriptions follow");
        // A line break inside a description would otherwise be read by the client as another
        // group's line.
        for (const NntpGroupRow& g : ListNntpGroups(s))
            if (matches(g)) QueueReplyLine(s, g.group + "\t" + HeaderSafeText(g.description));
        QueueReplyLine(s, ".");
    } else if (keyword == "OVERVIEW.FMT") {
        // This order must stay that of the fields OverviewLineFrom writes after the article
        // number, since clients read the columns by it.
        for (const char* l : {"215 Order of fields in overview database", "Subject:", "From:",
                              "Date:", "Message-ID:", "References:", ":bytes", ":lines", "."})
            QueueReplyLine(s, l);
    } else if (keyword == "HEADERS") {
        // These are names ArticleHeaderValue knows; for a name it doesn't know, HDR gives an empty
        // value.
        for (const char* l : {"215 Headers follow", "Subject", "From", "Date", "Message-ID",
                              "References", "Newsgroups", "X-Comment-To", ":bytes", ":lines", "."})
            QueueReplyLine(s, l);
    } else {
        QueueReplyLine(s, "501 Not a LIST this server has");
    }
}

// Selects a group and makes its lowest article the current one. A name that isn't found leaves the
// earlier selection as it was.
void Group(LineSession& s, bool listgroup, const std::string& args) {
    const size_t sp = args.find(' ');
    const std::string name = args.substr(0, sp);
    const std::string range = sp == std::string::npos ? "" : TrimSpaces(args.substr(sp + 1));
    NntpGroupRow g;
    bool found = SelectGroupByName(s, name, g);
    // LISTGROUP without a name means the selected group. It is looked up again among the readable
    // ones, so a group the session may no longer read gives 411.
    if (!found && listgroup && name.empty() && s.nntpGroup) {
        for (const NntpGroupRow& row : ListNntpGroups(s))
            if (row.id == s.nntpGroup) {
                g = row;
                found = true;
                break;
            }
    }
    if (!found) {
        QueueReplyLine(s, "411 No such newsgroup");
        return;
    }
    s.nntpGroup = g.id;
    // Zero marks "no current article", which NEXT, LAST, OVER and the article verbs test for. An
    // empty group answers "211 0 1 0" and its name.
    s.nntpArticle = g.count > 0 ? g.low : 0;
    QueueReplyLine(s, "211 " + std::to_string(g.count) + " " + std::to_string(g.low) + " " +
                          std::to_string(g.high) + " " + g.group +
                          (listgroup ? " list follows" : ""));
    if (!listgroup) return;
    // Without a range the whole group is listed. ParseArticleRange would turn an empty range into
    // the current article alone, so it is called only when one was given.
    int64_t from = 1, to = 2147483647;
    if (!range.empty()) ParseArticleRange(range, s.nntpArticle, from, to);
    for (const SqlRow& r :
         QueryRows("SELECT id FROM messages WHERE area = :a AND id >= :f AND id <= :t ORDER BY id",
                   {{":a", g.id}, {":f", from}, {":t", to}}))
        QueueReplyLine(s, std::to_string(r.Int(0)));
    QueueReplyLine(s, ".");
}

// Takes wildmats, a date, a time and perhaps GMT, as in "orvik.* 20261217 181549 GMT". Missing
// words are filled in as empty so the first three can be indexed: without wildmats no group
// matches, and without a time the day starts at midnight.
void NewNews(LineSession& s, const std::string& args) {
    std::vector<std::string> words;
    for (size_t p = 0; p < args.size();) {
        const size_t sp = args.find(' ', p);
        const std::string w = args.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
        if (!w.empty()) words.push_back(w);
        if (sp == std::string::npos) break;
        p = sp + 1;
    }
    while (words.size() < 3) words.push_back("");
    // The digits are first read as local clock time. With GMT and an offset of +0100, 18:00
    // becomes 19:00 by adding 3600 seconds.
    int64_t since = ParseNewnewsDate(words[1], words[2]);
    // A UTC time, compared with stored local times in the offset in force at that moment.
    if (words.size() > 3 && UpperAscii(words[3]) == "GMT") since += LocalOffsetSeconds(since);
    QueueReplyLine(s, "230 List of new articles follows");
    for (const NntpGroupRow& g : ListNntpGroups(s)) {
        if (!GroupMatchesWildmats(words[0], g.group)) continue;
        for (const SqlRow& r :
             QueryRows("SELECT id FROM messages WHERE area = :a AND posted >= :f ORDER BY id",
                       {{":a", g.id}, {":f", since}}))
            QueueReplyLine(s, MessageIdOf(r.Int(0)));
    }
    QueueReplyLine(s, ".");
}

void Capabilities(LineSession& s) {
    for (const char* l : {"101 Capability list:", "VERSION 2", "READER", "POST", "OVER MSGID",
                          "HDR", "NEWNEWS", "LIST ACTIVE NEWSGROUPS OVERVIEW.FMT HEADERS"})
        QueueReplyLine(s, l);
    // Both lines go away after log-in, in step with the 502 that AUTHINFO and STARTTLS then give.
    if (s.userId == 0) QueueReplyLine(s, "AUTHINFO USER");
    if (s.userId == 0 && CanStartTls(s)) QueueReplyLine(s, "STARTTLS");
    QueueReplyLine(s, std::string("IMPLEMENTATION Orvik ") + kSoftwareVersion);
    QueueReplyLine(s, ".");
}

}  // namespace

void HandleNntpCommand(LineSession& s, const std::string& rawLine) {
    const std::string line = TrimSpaces(rawLine);
    const size_t sp = line.find(' ');
    const std::string verb = UpperAscii(line.substr(0, sp));
    const std::string args = sp == std::string::npos ? "" : TrimSpaces(line.substr(sp + 1));
    // Handled ahead of the log-in check, because a client needs TLS before it sends its password.
    if (verb == "STARTTLS") {
        if (!CanStartTls(s) || s.userId != 0) {
            QueueReplyLine(s, "502 STARTTLS isn't possible now");
            return;
        }
        // Queued before the relay starts, since the client waits for this line before it begins
        // the handshake.
        QueueReplyLine(s, "382 Continue with TLS negotiation");
        if (!StartTlsRelay(s)) QueueReplyLine(s, "580 Can't start TLS");
        return;
    }
    // The test is on level and not on userId, so a session that isn't logged in can still read
    // when its level is above 0. At level 0 unknown verbs get the 480 as well. An empty line
    // passes here and is dropped below without a reply.
    if (s.level == 0 && !verb.empty() && verb != "AUTHINFO" && verb != "CAPABILITIES" &&
        verb != "QUIT" && verb != "MODE" && verb != "HELP" && verb != "DATE") {
        QueueReplyLine(s, kAuthRequired);
        return;
    }
    if (verb.empty()) return;
    if (verb == "CAPABILITIES") {
        Capabilities(s);
    } else if (verb == "MODE") {
        QueueReplyLine(s, UpperAscii(args) == "READER"
                              ? "200 Reader mode, posting allowed after AUTHINFO"
                              : "501 Unknown MODE");
    } else if (verb == "QUIT") {
        QueueReplyLine(s, "205 Goodbye");
        s.closing = 1;
    } else if (verb == "HELP") {
        QueueReplyLine(s, "100 Help text follows");
        QueueReplyLine(
            s, "  ARTICLE BODY HEAD STAT GROUP LISTGROUP LIST NEXT LAST OVER XOVER HDR XHDR");
        QueueReplyLine(s, "  NEWGROUPS NEWNEWS POST AUTHINFO DATE CAPABILITIES MODE READER QUIT");
        QueueReplyLine(s, ".");
    } else if (verb == "DATE") {
        // The board's clock is local, so it is turned into UTC before it is split: 18:15:49 at
        // +0100 is sent as 171549.
        const LocalTime t = SplitLocalSeconds(LocalToUtcSeconds(NowSeconds()));
        char buf[32];
        std::snprintf(buf, sizeof buf, "111 %04d%02d%02d%02d%02d%02d", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
        QueueReplyLine(s, buf);
    } else if (verb == "AUTHINFO") {
        Authinfo(s, args);
    } else if (verb == "LIST") {
        List(s, args);
    } else if (verb == "GROUP" || verb == "LISTGROUP") {
        Group(s, verb == "LISTGROUP", args);
    } else if (verb == "ARTICLE" || verb == "HEAD" || verb == "BODY" || verb == "STAT") {
        NntpArticleVerb(s, verb, args);
    } else if (verb == "NEXT" || verb == "LAST") {
        NntpNextLast(s, verb == "NEXT");
    } else if (verb == "OVER" || verb == "XOVER") {
        NntpOver(s, args);
    } else if (verb == "HDR" || verb == "XHDR") {
        NntpHdr(s, verb, args);
    } else if (verb == "NEWGROUPS") {
        QueueReplyLine(s, "231 List of new newsgroups follows");
        QueueReplyLine(s, ".");
    } else if (verb == "NEWNEWS") {
        NewNews(s, args);
    } else if (verb == "POST") {
        // A level above 0 is enough to read but not to post, so this asks for a real log-in.
        if (s.userId == 0) {
            QueueReplyLine(s, "480 Log in first (AUTHINFO USER and PASS with your BBS handle)");
            return;
        }
        // From here the lines that come in belong to the article. The length and the buffer are
        // both reset, as PostNntpArticle tests the one and parses the other, and an earlier
        // article must not leak into this one.
        s.sessionStep = 1;
        s.blockLen = 0;
        s.blockBuf.clear();
        QueueReplyLine(s, "340 Send the article; end it with a line holding only .");
    } else if (verb == "IHAVE") {
        QueueReplyLine(s, "502 This server takes articles only by POST");
    } else {
        QueueReplyLine(s, "500 Unknown command");
    }
}

// The name follows from the area's name, so renaming an area renames its newsgroup. When two areas
// give the same slug, SelectGroupByName takes the first in list order.
std::string NntpGroupName(const std::string& areaName) {
    return "orvik." + MakeSlug(areaName);
}

// AppendMessageId builds the same text on its own, and ParentOf looks for the "@", hostname and
// ">" ending, so a change of form has to be made in all three.
std::string MessageIdOf(int64_t id) {
    return "<" + std::to_string(id) + "@" + BoardSettings.hostname + ">";
}

// Reads the groups the session may see in one query, in the board's sort order. Columns are taken
// by position, so a new one in the SELECT shifts the numbers below.
std::vector<NntpGroupRow> ListNntpGroups(const LineSession& s) {
    std::vector<NntpGroupRow> out;
    for (const SqlRow& r : QueryRows(
             "SELECT a.id, a.name, a.description, a.writelevel, COALESCE((SELECT MIN(id) FROM "
             "messages m WHERE m.area = a.id), 0), COALESCE((SELECT MAX(id) FROM messages m "
             "WHERE m.area = a.id), 0), " +
             AreaCountSql("a.id", "0", std::to_string(kNoTopId)) + " FROM areas a WHERE " +
             AreaReadClause(s.level, s.userId, "a") + " ORDER BY a.sort, a.id")) {
        NntpGroupRow g;
        g.id = r.Int(0);
        g.name = r.Text(1);
        g.group = NntpGroupName(g.name);
        g.description = r.Text(2);
        g.writelevel = r.Int(3);
        // The count has its own column because it can't be had from high minus low: all areas
        // share one message table, so a group's ids have gaps.
        g.count = r.Int(6);
        // An empty group gets low 1 and high 0, the NNTP way to show that there are no articles.
        g.low = g.count > 0 ? r.Int(4) : 1;
        g.high = g.count > 0 ? r.Int(5) : 0;
        out.push_back(std::move(g));
    }
    return out;
}

// Leaves out untouched when nothing matches. An empty name is turned away before the query is
// made.
bool SelectGroupByName(const LineSession& s, const std::string& name, NntpGroupRow& out) {
    if (name.empty()) return false;
    const std::string want = LowerAscii(name);
    for (NntpGroupRow& g : ListNntpGroups(s)) {
        if (LowerAscii(g.group) != want) continue;
        out = std::move(g);
        return true;
    }
    return false;
}

// Compares without case, byte by byte, with "?" for one byte and "*" for any run. On a mismatch it
// goes back to the latest "*" and lets it take one byte more. "*ab" against "aab" first pairs "a"
// with the first "a", fails on "b", then restarts from the second "a" and matches. Earlier stars
// need no second try, since the latest one can take up whatever they would have.
bool WildmatMatch(const std::string& pattern, const std::string& text) {
    const std::string p = LowerAscii(pattern), t = LowerAscii(text);
    size_t pi = 0, ti = 0, star = std::string::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // Text used up with pattern left over is no match, except for trailing stars, which may stand
    // for nothing.
    return pi == p.size();
}

bool GroupMatchesWildmats(const std::string& wildmats, const std::string& group) {
    // Starting from false means a list of negations alone matches nothing.
    bool result = false;
    size_t pos = 0;
    for (;;) {
        const size_t comma = wildmats.find(',', pos);
        std::string pattern = TrimSpaces(
            wildmats.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        const bool negative = !pattern.empty() && pattern[0] == '!';
        if (negative) pattern.erase(0, 1);
        // There is no early return, as a later pattern can overturn this one: with
        // "orvik.*,!orvik.test" the group orvik.test is first true, then false.
        if (WildmatMatch(pattern, group)) result = !negative;
        if (comma == std::string::npos) return result;
        pos = comma + 1;
    }
}

// Has no error result: "7" gives 7 to 7, "5-" runs from 5 to the upper limit, and "9-3" gives a
// reversed range in which the queries find nothing. Negative numbers become 0.
void ParseArticleRange(const std::string& range, int64_t current, int64_t& from, int64_t& to) {
    const std::string r = TrimSpaces(range);
    if (r.empty()) {
        from = to = current;
        return;
    }
    const size_t dash = r.find('-');
    from = std::max<int64_t>(0, LeadingInteger(r.substr(0, dash)));
    if (dash == std::string::npos) {
        to = from;
    } else if (TrimSpaces(r.substr(dash + 1)).empty()) {
        to = 2147483647;
    } else {
        to = std::max<int64_t>(0, LeadingInteger(r.substr(dash + 1)));
    }
}

int64_t ParseNewnewsDate(const std::string& date, const std::string& time) {
    std::string d = date;
    // Six digits have a two-digit year: "991231" becomes 19991231 and "261217" becomes 20261217.
    // Any other length is read as starting with a four-digit year.
    if (d.size() == 6) d = (LeadingInteger(d.substr(0, 2)) >= 70 ? "19" : "20") + d;
    // A part beyond the end of the text counts as 0; the test also keeps substr from throwing on a
    // start past the end.
    auto num = [](const std::string& s, size_t at, size_t n) {
        return at < s.size() ? static_cast<int>(LeadingInteger(s.substr(at, n))) : 0;
    };
    const int year = num(d, 0, 4), month = num(d, 4, 2), day = num(d, 6, 2);
    const int hour = num(time, 0, 2), minute = num(time, 2, 2), second = num(time, 4, 2);
    // A missing month or day becomes 1, so a date of "2026" with no time is midnight on 1 January
    // 2026.
    return MakeLocalSeconds(year, month < 1 ? 1 : month, day < 1 ? 1 : day, hour, minute, second);
}

// One received packed message: its kludges, the dupe key in fidodupes, echomail into the area
// of its echo tag (made when unknown) and passed on with SEEN-BY and PATH, netmail for this
// system into a caller's (or the sysop's) mailbox, netmail in transit on through its link.
// Each message is one savepoint: its dupe key goes in with the stored message or not at all.
#include <algorithm>
#include <ctime>

#include "core/database.h"
#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "fidonet/fido_log.h"
#include "fidonet/packet.h"
#include "fidonet/scan_out.h"
#include "fidonet/toss.h"
#include "messages/notices.h"
#include "messages/posting.h"
#include "platform/clock.h"
#include "platform/crypto.h"

bool TossingUnsecure = false;

namespace {

// A message split two ways: lines keeps everything in its order for passing on, while body holds
// only the readable text for storing here. ReadLines fills all of it except reencoded, which
// TossPackedMessage sets because it also depends on the names.
struct TossedLines {
    std::vector<std::string> lines;  // every line, decoded, LF removed
    std::string echoTag, msgid, body;
    std::vector<std::string> seenBy, path;
    // Read as CP437 (the text didn't say it was UTF-8) and holding a letter beyond ASCII, in
    // the text or the names: passed on, its bytes are UTF-8 and no longer what came.
    bool reencoded = false;
    bool utf8 = false;  // the text said it was UTF-8, so it passes on as it came
};

// What passes on is written in UTF-8 and says so.
constexpr char kUtf8Chrs[] =
    "\x01"
    "CHRS: UTF-8 4";

// A text shorter than the prefix compares as unequal, so no length test is needed.
bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The word of a kludge line (after the byte 1, up to the first space), in capitals.
std::string KludgeWord(const std::string& line) {
    // The line must not be empty. For "\x01MSGID: 1:2/3 abcd" the space is at 7, so six characters
    // from position 1 give "MSGID:", colon included; INTL, FMPT and TOPT are written without one.
    const size_t sp = line.find(' ');
    return UpperAscii(line.substr(1, sp == std::string::npos ? line.npos : sp - 1));
}

// A kludge naming the text's character set: wrong once text read as CP437 is passed on in
// UTF-8.
bool IsCharsetKludge(const std::string& line) {
    if (line.empty() || line[0] != 1) return false;
    const std::string word = KludgeWord(line);
    return word == "CHRS:" || word == "CHRS" || word == "CHARSET:" || word == "CODEPAGE:";
}

// Splits the text at each CR and sorts the lines. orig and dest come in with the caller's
// addresses and are corrected by the INTL, FMPT and TOPT kludges, so they may differ from them
// afterwards.
void ReadLines(const uint8_t* text, size_t length, FidoAddress& orig, FidoAddress& dest,
               TossedLines& t) {
    static const char kChrs[] = "CHRS: UTF-";
    bool utf8 = false;
    // The whole text is searched before any line is decoded, since the character set applies to
    // lines above the kludge too. A match needs the byte 1, the ten characters of kChrs and at
    // least one more byte, hence the 11.
    for (size_t i = 0; i + 11 < length && !utf8; ++i)
        utf8 = text[i] == 1 && std::equal(kChrs, kChrs + 10, text + i + 1);
    size_t start = 0;
    // i runs up to length itself, so a last line without a CR is kept. A text that does end in CR
    // yields an empty last line, which PassEchomailOn leaves out.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '\r') continue;
        std::string line = DecodeFidoBytes(text + start, static_cast<int64_t>(i - start), utf8);
        line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
        t.lines.push_back(std::move(line));
        start = i + 1;
    }
    std::vector<std::string> body;
    for (size_t n = 0; n < t.lines.size(); ++n) {
        const std::string& line = t.lines[n];
        // Only the very first line can name an echo; a later "AREA:" is ordinary text. A message
        // without a tag is treated as netmail.
        if (n == 0 && StartsWith(line, "AREA:")) {
            t.echoTag = TrimSpaces(line.substr(5));
        } else if (!line.empty() && line[0] == 1) {
            const std::string word = KludgeWord(line);
            if (word == "MSGID:") {
                t.msgid = TrimSpaces(line.substr(std::min<size_t>(7, line.size())));
            } else if (word == "INTL") {
                const std::string rest = TrimSpaces(line.substr(std::min<size_t>(5, line.size())));
                const size_t gap = rest.find(' ');
                // INTL gives the destination first and the origin second: "INTL 2:3/4 1:5/6" sets
                // dest to 2:3/4 and orig to 1:5/6.
                ParseFidoAddress(rest.substr(0, gap), dest);
                if (gap != std::string::npos) {
                    const std::string second = TrimSpaces(rest.substr(gap + 1));
                    ParseFidoAddress(second.substr(0, second.find(' ')), orig);
                }
            } else if (word == "FMPT") {
                orig.point = LeadingInteger(line.substr(5));
            } else if (word == "TOPT") {
                dest.point = LeadingInteger(line.substr(5));
            } else if (word == "PATH:") {
                ExpandNetNodeList(line.substr(6), t.path);
            }
        } else if (StartsWith(line, "SEEN-BY:")) {
            ExpandNetNodeList(line.substr(8), t.seenBy);
        } else {
            body.push_back(line);
        }
    }
    for (size_t n = 0; n < body.size(); ++n) t.body += (n ? "\n" : "") + body[n];
    while (!t.body.empty() && t.body.back() == '\n') t.body.pop_back();
    t.utf8 = utf8;
}

std::string NetNodeText(const std::string& key) {
    const size_t slash = key.find('/');
    return std::to_string(LeadingInteger(key.substr(0, slash))) + "/" +
           std::to_string(LeadingInteger(key.substr(slash + 1)));
}

// Sends the message to each link that carries the echo, didn't deliver it and isn't in its
// SEEN-BY. The old SEEN-BY and PATH lines are dropped and written anew at the end, from the lists
// ReadLines collected.
void PassEchomailOn(const TossedLines& t, const FidoAddress& given, int64_t posted,
                    const std::string& to, const std::string& from, const std::string& subject) {
    const FidoSettingsData& s = FidoSettings;
    const std::string own = NetNodeKey(s.own.net, s.own.node);
    std::vector<std::string> seen = t.seenBy;
    std::vector<FidoLink*> targets;
    for (FidoLink& link : FidoLinks) {
        if (!LinkCarriesEcho(link, t.echoTag) || FidoAddressEquals(link.address, given)) continue;
        const std::string key = NetNodeKey(link.address.net, link.address.node);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        targets.push_back(&link);
        // A chosen link joins the list at once, so a second link with the same net and node gets
        // no copy of its own.
        seen.push_back(key);
    }
    if (targets.empty()) return;
    // This system's key is added only after the links were chosen; added earlier, it would rule
    // out a link with the same net and node.
    if (std::find(seen.begin(), seen.end(), own) == seen.end()) seen.push_back(own);
    std::string text;
    for (size_t n = 0; n < t.lines.size(); ++n) {
        const std::string& line = t.lines[n];
        if (StartsWith(line, "SEEN-BY:") || StartsWith(line, "\x01PATH:")) continue;
        if (line.empty() && n + 1 == t.lines.size()) continue;
        if (t.reencoded && IsCharsetKludge(line)) continue;
        text += line + "\r";
        // Re-encoded text says what it now is, right after its AREA line.
        if (n == 0 && t.reencoded) text += std::string(kUtf8Chrs) + "\r";
    }
    // The text is built once, after all targets are known, so every copy carries the same complete
    // SEEN-BY. This system comes last in PATH, behind the systems the message passed before.
    text += SeenByLines(seen) + "\x01PATH:";
    for (const std::string& key : t.path) text += " " + NetNodeText(key);
    text += " " + std::to_string(s.own.net) + "/" + std::to_string(s.own.node) + "\r";
    for (FidoLink* target : targets)
        AddPackedMessage(*target, s.own, target->address, 0, posted, to, from, subject, text);
}

// UTC without a zone mark: 1700000000 gives "20231114.221320".
std::string ViaTime() {
    const std::time_t now = static_cast<std::time_t>(LocalToUtcSeconds(NowSeconds()));
    std::tm t{};
    gmtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d.%H%M%S", &t);
    return text;
}

// Mail to "sysop" in any case, or to a name that isn't a user, goes to the user with the lowest id
// among those of level 100 or more; in the second case a line on top says whom it was for. 0 when
// there is no such user, -1 when the insert fails.
int64_t TossNetmailHere(const TossedLines& t, const FidoAddress& orig, int64_t posted,
                        const std::string& to, const std::string& from,
                        const std::string& subject) {
    std::string body = t.body;
    const bool toSysop = UpperAscii(to) == "SYSOP";
    int64_t recipient = toSysop ? 0 : UserIdByHandle(to);
    if (recipient == 0) {
        recipient = QueryInt("SELECT id FROM users WHERE level >= 100 ORDER BY id LIMIT 1");
        if (!toSysop) body = "(Netmail for " + to + ", who isn't a user here.)\n\n" + body;
    }
    if (recipient == 0) return 0;
    const std::string origText = FormatFidoAddress(orig);
    if (!ExecSql("INSERT INTO mail(fromuser, fromname, touser, subject, body, sent, replyaddr) "
                 "VALUES(0, :f, :t, :s, :b, :p, :r)",
                 {{":f", from + " (" + origText + ")"},
                  {":t", recipient},
                  {":s", subject},
                  {":b", body},
                  {":p", posted},
                  {":r", from + "@" + origText}}))
        return -1;
    const std::string notice = "|13** New netmail from " + StripControlChars(from) + " **";
    // Waits for the commit, so nobody is told of mail that was rolled back. The values are
    // captured as copies because this function has returned by then.
    AfterCommit([recipient, notice] {
        for (int64_t n = 1; n <= LastNodeNumber(); ++n)
            if (Nodes[n].inUse && Nodes[n].userId == recipient) NotifyNode(Nodes[n], notice);
    });
    return 1;
}

// Picks the link whose address is the destination, or else the first link configured as the
// default route. orig and dest are the ends of the mail's journey, while given is the system that
// handed it over.
int64_t TossNetmailOn(const TossedLines& t, const FidoAddress& given, const FidoAddress& orig,
                      const FidoAddress& dest, int64_t attribute, int64_t posted,
                      const std::string& to, const std::string& from, const std::string& subject) {
    FidoLink* link = nullptr;
    for (FidoLink& l : FidoLinks)
        if (!link && FidoAddressEquals(l.address, dest)) link = &l;
    if (!link && !FidoLinks.empty()) link = &FidoLinks.front();
    if (TossingUnsecure) {
        LogFidoLine("netmail in transit from a system that isn't a link: dropped");
        link = nullptr;
    }
    // Never back to the system it came from, or the two could hand the mail to and fro without
    // end.
    if (!link || FidoAddressEquals(link->address, given)) return 0;
    // Re-encoded text names its new character set first, and its old charset kludges are left out
    // below, so that the two can't contradict each other.
    std::string text = t.reencoded ? std::string(kUtf8Chrs) + "\r" : "";
    for (const std::string& line : t.lines)
        if (!t.reencoded || !IsCharsetKludge(line)) text += line + "\r";
    text += "\x01Via " + FidoSettings.address + " @" + ViaTime() + " Orvik\r";
    AddPackedMessage(*link, orig, dest, attribute, posted, to, from, subject, text);
    return 1;
}

// The message itself, inside its savepoint: 1 stored or passed on, 0 dropped, -1 a store
// that failed (its dupe key must go too).
int64_t TossOne(const FidoAddress& origin, const FidoAddress& destination, int64_t attribute,
                const std::string& date, const std::string& to, const std::string& from,
                const std::string& subject, TossedLines& t, FidoAddress& orig, FidoAddress& dest) {
    const int64_t posted = ParseFidoDate(date);
    // Without a MSGID the key is made from the content, so the same message is still recognised
    // when it comes again. Only the first 200 characters of the body count: a difference further
    // on, with equal tag, sender, subject and date, doesn't make a new message.
    if (t.msgid.empty())
        t.msgid =
            "nomsgid " + HexText(Md5(t.echoTag + from + subject + date + FirstChars(t.body, 200)));
    // The key goes in unless it is there already: a dupe changes no row.
    if (!ExecSql("INSERT OR IGNORE INTO fidodupes(msgid, at) VALUES(:m, :now)",
                 {{":m", t.msgid}, {":now", NowSeconds()}}))
        return -1;
    // Has to be asked before any other statement runs, as it reports on the latest one. A message
    // dropped further down with 0 keeps its key, so a repeat ends here without another log line.
    if (ChangedRows() == 0) return 0;
    if (!t.echoTag.empty()) {
        if (TossingUnsecure) {
            LogFidoLine("echomail in " + StripControlChars(t.echoTag) +
                        " from a system that isn't a link: dropped");
            return 0;
        }
        const int64_t area = EchoAreaForTag(t.echoTag);
        if (area == 0) {
            LogFidoLine("echo " + StripControlChars(t.echoTag) +
                        " isn't carried here: message dropped");
            return 0;
        }
        // Stored with exported already 1, since PassEchomailOn below hands it to the other links
        // itself.
        if (!ExecSql("INSERT INTO messages(area, fromuser, fromname, toname, subject, body, "
                     "posted, msgid, exported) VALUES(:a, 0, :f, :t, :s, :b, :p, :m, 1)",
                     {{":a", area},
                      {":f", from},
                      {":t", to},
                      {":s", subject},
                      {":b", t.body},
                      {":p", posted},
                      {":m", t.msgid}}))
            return -1;
        // The id is read straight after the insert, before another insert can replace it.
        AlertFollowers(LastInsertId());
        PassEchomailOn(t, origin, posted, to, from, subject);
        return 1;
    }
    if (FidoAddressEquals(dest, FidoSettings.own))
        return TossNetmailHere(t, orig, posted, to, from, subject);
    (void)destination;
    return TossNetmailOn(t, origin, orig, dest, attribute, posted, to, from, subject);
}

}  // namespace

// Returns 1 when the message was stored or passed on, and 0 for a dupe, a drop or a failure.
int64_t TossPackedMessage(const FidoAddress& origin, const FidoAddress& destination,
                          int64_t attribute, const std::string& date, const std::string& to,
                          const std::string& from, const std::string& subject, const uint8_t* text,
                          size_t textLength) {
    // Copies, because ReadLines changes them: origin must stay as given, for telling which link
    // delivered the message.
    FidoAddress orig = origin, dest = destination;
    TossedLines t;
    ReadLines(text, textLength, orig, dest, t);
    // The names were read as the text was.
    t.reencoded = !t.utf8 && (!IsAscii(to) || !IsAscii(from) || !IsAscii(subject) ||
                              std::any_of(t.lines.begin(), t.lines.end(),
                                          [](const std::string& line) { return !IsAscii(line); }));
    SqlSavepoint unit("tossmsg");
    if (!unit.Begun()) return 0;
    const int64_t result =
        TossOne(origin, destination, attribute, date, to, from, subject, t, orig, dest);
    // Undoes the dupe key together with whatever else was written, so the message can be accepted
    // when it comes again. A plain 0 is committed instead.
    if (result < 0) {
        unit.Rollback();
        return 0;
    }
    return unit.Commit() ? result : 0;
}

// The tag is compared in capitals on both sides, so "Chat" finds an area stored as "CHAT". A new
// area stores the capitals and takes its name from EchoAreaMap, or else the tag as it came. It is
// sorted last: with no areas yet, COALESCE gives 0 and the new one gets 1.
int64_t EchoAreaForTag(const std::string& tag) {
    const std::string up = UpperAscii(tag);
    const int64_t id = QueryInt("SELECT id FROM areas WHERE UPPER(echotag) = :t", {{":t", up}});
    if (id != 0 || FidoSettings.autocreate != 1) return id;
    const auto mapped = EchoAreaMap.find(up);
    const std::string name = mapped != EchoAreaMap.end() ? mapped->second : tag;
    if (!ExecSql("INSERT INTO areas(name, description, echotag, sort) VALUES(:n, 'FidoNet echo ' "
                 "|| :t, :t, (SELECT COALESCE(MAX(sort), 0) + 1 FROM areas))",
                 {{":n", name}, {":t", up}}))
        return 0;
    const int64_t made = LastInsertId();
    // Logged only on commit, because a message that fails to store takes its new area back with
    // it.
    AfterCommit([up] { LogFidoLine("new echo area " + StripControlChars(up)); });
    return made;
}

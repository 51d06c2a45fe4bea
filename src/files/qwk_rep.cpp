// ImportRepPacket: the replies of a REP packet posted or mailed for one user, each at most
// once (its dupe key in fidodupes), and one report of what became of them.
// Invariant: a reply's dupe key is stored in the same unit as its post or mail, so a reply is
// either taken with its key or not taken at all and tried again at the next upload.
#include <openssl/evp.h>

#include <algorithm>

#include "core/database.h"
#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"
#include "files/qwk.h"
#include "files/qwk_data.h"
#include "files/qwk_zip.h"
#include "messages/mail.h"
#include "messages/message_base.h"
#include "messages/posting.h"
#include "messages/rights.h"
#include "platform/clock.h"
#include "terminal/charset.h"

namespace {

struct RepReply {
    bool isPrivate = false;
    int64_t conference = 0, reference = 0;
    std::string to, from, subject, text;
};

struct RepCounts {
    int64_t posted = 0, mailed = 0, already = 0, notTaken = 0;
    int64_t turnedAway = 0;  // taken, but the word filter kept them out
};

// A header's number field: the header as text up to its first zero byte, blanks trimmed, a
// decimal integer (0 when none).
int64_t HeaderNumber(const std::string& header, size_t offset, size_t width) {
    const size_t end = std::min(header.find('\0'), header.size());
    if (offset >= end) return 0;
    return LeadingInteger(header.substr(offset, std::min(width, end - offset)));
}

std::string HeaderText(const std::string& header, size_t offset, size_t width) {
    return TrimSpaces(DecodeQwkText(header.data() + offset, width));
}

std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return "";
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && LowerAscii(text.substr(0, prefix.size())) == prefix;
}

// Trailing blanks and line ends off; "To: ", "From: " and "Subject: " lines at the top taken
// into the fields, and one empty line after them.
void CleanUpText(RepReply& r) {
    std::string& t = r.text;
    // Blanks and line ends in any mix, so a text of nothing but those counts as empty.
    while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
    for (;;) {
        size_t eol = t.find('\n');
        std::string line = t.substr(0, eol);
        std::string* field = nullptr;
        size_t skip = 0;
        if (StartsWithNoCase(line, "to: ")) {
            field = &r.to;
            skip = 4;
        } else if (StartsWithNoCase(line, "from: ")) {
            field = &r.from;
            skip = 6;
        } else if (StartsWithNoCase(line, "subject: ")) {
            field = &r.subject;
            skip = 9;
        }
        if (!field) break;
        *field = TrimSpaces(line.substr(skip));
        t.erase(0, eol == std::string::npos ? t.size() : eol + 1);
    }
    if (!t.empty() && t[0] == '\n') t.erase(0, 1);
}

int64_t SysopUserId() {
    return QueryInt("SELECT id FROM users WHERE level >= 100 ORDER BY id LIMIT 1");
}

bool StoreDupeKey(const std::string& key) {
    return ExecSql("INSERT INTO fidodupes(msgid, at) VALUES(:m, :now)",
                   {{":m", key}, {":now", NowSeconds()}});
}

// A private reply: mailed with its key in one unit, or reported and not taken.
void MailReply(const UserRow& user, const RepReply& r, const std::string& key, RepCounts& counts,
               std::string& report) {
    int64_t to = UpperAscii(r.to) == "SYSOP" ? SysopUserId() : UserIdByHandle(r.to);
    if (to == 0) {
        report += "Not sent: private mail to " + r.to + ", who isn't a user here.\n";
        ++counts.notTaken;
        return;
    }
    SqlSavepoint unit("rep_mail");
    if (unit.Begun() && StoreMail(user.id, user.handle, to, r.subject, r.text, "") != 0 &&
        StoreDupeKey(key) && unit.Commit()) {
        ++counts.mailed;
        const std::string from = user.handle;
        AfterCommit([to, from] { TellMailAddressee(to, from); });
        return;
    }
    ++counts.notTaken;  // not stored: the next upload tries it again
}

// A public reply: posted (or held, or turned away by the filter) with its key in one unit.
void PostReply(const UserRow& user, RepReply r, const std::string& key, RepCounts& counts,
               std::string& report) {
    const std::string conf = std::to_string(r.conference);
    if (QueryInt("SELECT COUNT(*) FROM areas WHERE id = :a", {{":a", r.conference}}) == 0) {
        report += "Not posted: " + r.subject + " (there's no area " + conf + ").\n";
        ++counts.notTaken;
        return;
    }
    if (!CanWriteArea(r.conference, user.level, user.id)) {
        report +=
            "Not posted: " + r.subject + " (you can't write in " + AreaName(r.conference) + ").\n";
        ++counts.notTaken;
        return;
    }
    if (r.to.empty() || UpperAscii(r.to) == "ALL") r.to = "All";
    if (r.reference != 0) {
        std::string answered =
            QueryText("SELECT fromname FROM messages WHERE id = :r", {{":r", r.reference}});
        if (!answered.empty() && LowerAscii(answered) == LowerAscii(r.to)) r.to = answered;
    }
    if (int64_t id = UserIdByHandle(r.to); id != 0) r.to = HandleByUserId(id);
    if (r.reference != 0 && QueryInt("SELECT COUNT(*) FROM messages WHERE id = :r AND area = :a",
                                     {{":r", r.reference}, {":a", r.conference}}) == 0)
        r.reference = 0;

    SqlSavepoint unit("rep_post");
    if (!unit.Begun()) {
        ++counts.notTaken;
        return;
    }
    PostOutcome outcome =
        PostMessage(r.conference, user.id, user.handle, r.to, r.subject, r.text, r.reference);
    // A database failure is no answer from the filter: keep no key, so the reply comes again.
    const bool taken = outcome != 0 || PostOutcomeWord == "rejected";
    if (!taken || !StoreDupeKey(key) || !unit.Commit()) {
        unit.Rollback();
        ++counts.notTaken;
        return;
    }
    if (outcome != 0)
        ++counts.posted;
    else
        ++counts.turnedAway;
}

}  // namespace

std::string DecodeQwkText(const char* bytes, size_t length) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    bool valid = true, multiByte = false;
    for (size_t i = 0; i < length && valid;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const size_t follow = (c & 0xE0) == 0xC0   ? 1
                              : (c & 0xF0) == 0xE0 ? 2
                              : (c & 0xF8) == 0xF0 ? 3
                                                   : 0;
        // A stray following byte, a byte that leads nothing or a sequence cut off at the end.
        if (follow == 0 || i + follow >= length) {
            valid = false;
            break;
        }
        for (size_t k = 1; k <= follow; ++k)
            if ((b[i + k] & 0xC0) != 0x80) valid = false;
        multiByte = true;
        i += follow + 1;
    }
    std::string out;
    if (valid && multiByte) {
        size_t end = 0;
        while (end < length && b[end] != 0) ++end;
        return CleanUtf8(std::string_view(bytes, end));
    }
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = b[i];
        if (c == kQwkLineEnd || c == '\n')
            out += '\n';
        else if (c >= 32)
            AppendUtf8(out, Cp437ToUnicode(c));
    }
    return out;
}

std::string ImportRepPacket(int64_t userId, const std::string& path) {
    UserRow user;
    if (userId == 0 || !LoadUserRow(userId, user)) return "Who are you?";
    std::string file;
    switch (ReadRepReplyFile(path, kQwkBlock, file)) {
        case RepZipResult::NotZip:
            return "That isn't a REP packet (a zip).";
        case RepZipResult::NoReplyFile:
            return "There's no .MSG file in that packet.";
        case RepZipResult::Found:
            break;
    }

    const std::string boardId = QwkPacketId();
    std::string report;
    {
        std::string block0 = file.substr(0, 8);
        block0 = TrimSpaces(block0.substr(0, block0.find('\0')));
        if (UpperAscii(block0) != boardId)
            report +=
                "(The packet says it's for " + block0 + ", not " + boardId + ": taken anyway.)\n";
    }

    RepCounts counts;
    // One unit for the whole packet, so its replies reach the disk in one commit; each reply
    // nests a unit of its own inside it.
    SqlSavepoint packet("rep_packet");
    for (size_t pos = kQwkBlock; file.size() - pos >= kQwkBlock;) {
        const std::string header = file.substr(pos, kQwkBlock);
        const int64_t blocks = HeaderNumber(header, 116, 6);
        const size_t left = (file.size() - pos) / kQwkBlock;
        if (blocks < 1 || uint64_t(blocks) > left) break;
        RepReply r;
        r.isPrivate = header[0] == '*' || header[0] == '+';
        r.conference = HeaderNumber(header, 1, 7);
        if (r.conference == 0)
            r.conference = uint8_t(header[123]) | (int64_t(uint8_t(header[124])) << 8);
        r.to = HeaderText(header, 21, 25);
        r.from = HeaderText(header, 46, 25);
        r.subject = HeaderText(header, 71, 25);
        r.reference = HeaderNumber(header, 108, 8);
        r.text = DecodeQwkText(file.data() + pos + kQwkBlock, size_t(blocks - 1) * kQwkBlock);
        pos += size_t(blocks) * kQwkBlock;

        CleanUpText(r);
        if (r.text.empty()) continue;
        const std::string toUpper = UpperAscii(r.to);
        if (toUpper == boardId || toUpper == "ORVIK") continue;

        const std::string key = "qwk " + std::to_string(user.id) + " " +
                                Md5Hex(std::to_string(r.conference) + r.to + r.subject + r.text);
        if (QueryInt("SELECT COUNT(*) FROM fidodupes WHERE msgid = :m", {{":m", key}}) != 0) {
            ++counts.already;
            continue;
        }
        if (!user.signature.empty() && r.text.find(user.signature) == std::string::npos)
            r.text += "\n\n" + user.signature;
        if (r.conference == 0 || r.isPrivate)
            MailReply(user, r, key, counts, report);
        else
            PostReply(user, r, key, counts, report);
    }

    if (packet.Begun() && !packet.Commit()) {
        // Nothing of the packet was kept: what seemed taken is tried again next time.
        counts.notTaken += counts.posted + counts.mailed + counts.turnedAway;
        counts.posted = counts.mailed = 0;
    }
    if (counts.posted + counts.mailed + counts.already + counts.notTaken == 0)
        return report + "There were no messages in that packet.";
    report += std::to_string(counts.posted) + " posted, " + std::to_string(counts.mailed) +
              " sent as private mail";
    if (counts.already != 0) report += ", " + std::to_string(counts.already) + " already here";
    if (counts.notTaken != 0) report += ", " + std::to_string(counts.notTaken) + " not taken";
    report += ".";
    LogLine("qwk: " + user.handle + " uploaded replies: " + std::to_string(counts.posted) +
            " posted, " + std::to_string(counts.mailed) + " mailed");
    return report;
}

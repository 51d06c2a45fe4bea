// The importers' shared parts: the target area, text decoding and cleaning, and the one
// transaction that stores a base's messages.
#include "fidonet/import_base.h"

#include <algorithm>
#include <map>

#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/console.h"
#include "terminal/charset.h"

// Resolves the target area, decodes raw bytes to UTF-8, cleans bodies and stores a base's
// messages. A reader is given an area id, runs each text field through the decoder and the body
// through the cleaner as well, then hands over its whole list. The insert sorts that list, skips
// msgids the area already has and links replies through a map from base number to row id. An
// argument that is exactly a positive number is only looked up, so "12" never makes an area, while
// "012" is taken as a name.
int64_t FindOrMakeImportArea(const std::string& argument) {
    const int64_t n = LeadingInteger(argument);
    if (n > 0 && std::to_string(n) == argument)
        return QueryInt("SELECT id FROM areas WHERE id = :id", {{":id", n}});
    const int64_t id =
        QueryInt("SELECT id FROM areas WHERE name = :n COLLATE NOCASE", {{":n", argument}});
    if (id > 0) return id;
    // COALESCE turns the NULL that MAX gives on an empty table into 0, so the first area gets sort
    // 1 and later ones go last.
    if (!ExecSql("INSERT INTO areas(name, description, sort) VALUES(:n, 'Imported', "
                 "(SELECT COALESCE(MAX(sort), 0) + 1 FROM areas))",
                 {{":n", FirstChars(argument, 40)}}))
        return 0;
    ConsolePrintLine("Made the area " + argument + ".");
    return LastInsertId();
}

namespace {

// The lead byte decides how many bytes from 128 to 191 must follow. 195 169 passes as one two-byte
// sequence; a CP437 byte such as 130 can't lead one and fails.
bool WellFormedUtf8(const uint8_t* b, int64_t n) {
    for (int64_t i = 0; i < n;) {
        const uint8_t c = b[i];
        int more = c < 128                ? 0
                   : c >= 194 && c <= 223 ? 1
                   : c >= 224 && c <= 239 ? 2
                   : c >= 240 && c <= 244 ? 3
                                          : -1;
        // A sequence cut off by the end is rejected here, before the loop below would read past
        // the buffer.
        if (more < 0 || (more > 0 && i + more >= n)) return false;
        for (int k = 1; k <= more; ++k)
            if (b[i + k] < 128 || b[i + k] > 191) return false;
        i += more + 1;
    }
    return true;
}

}  // namespace

std::string DecodeImportedText(const uint8_t* bytes, int64_t length, int charset) {
    if (length <= 0) return "";
    bool high = false;
    for (int64_t i = 0; i < length && !high; ++i) high = bytes[i] >= 128;
    // Charset 1 is taken at its word and -1 needs the check. With 0, which the readers pass for
    // msgids, high bytes go through CP437.
    const bool utf8 = high && (charset == 1 || (charset == -1 && WellFormedUtf8(bytes, length)));
    if (!high || utf8) {
        int64_t n = 0;
        while (n < length && bytes[n] != 0) ++n;
        // Stored text is valid UTF-8: what a base got wrong is dropped.
        return CleanUtf8(std::string_view(reinterpret_cast<const char*>(bytes), size_t(n)));
    }
    std::string out;
    for (int64_t i = 0; i < length; ++i)
        AppendUtf8(out, bytes[i] < 128 ? char32_t(bytes[i]) : Cp437ToUnicode(bytes[i]));
    return out;
}

std::string CleanImportedBody(const std::string& text) {
    std::string t;
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF skips to its LF, which is then stored as one CR, so the pair counts as one line
        // break and not two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        t += text[i] == '\n' ? '\r' : text[i];
    }
    std::string out;
    size_t start = 0;
    // The test is <= so that the piece after a final CR is still taken; the last round sets start
    // to size + 1 and ends the loop.
    while (start <= t.size()) {
        size_t end = t.find('\r', start);
        if (end == std::string::npos) end = t.size();
        std::string line = t.substr(start, end - start);
        start = end + 1;
        if ((!line.empty() && line[0] == 1) || line.compare(0, 8, "SEEN-BY:") == 0) continue;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        out += line + "\n";
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // Blank lines at the end are gone by now: "Hi  \r\n\r\n" becomes "Hi\n", and an empty text
    // becomes a lone LF.
    return out + "\n";
}

int64_t InsertImportedMessages(int64_t areaId, const std::string& label,
                               std::vector<ImportedMessage>& list) {
    // A reply is linked only to a row met earlier in the loop, so lower numbers must come first.
    std::stable_sort(
        list.begin(), list.end(),
        [](const ImportedMessage& a, const ImportedMessage& b) { return a.number < b.number; });
    // The duplicate check looks every message up by its msgid: without an index a large base
    // would read the whole table once per message.
    ExecSql("CREATE INDEX IF NOT EXISTS messages_msgid ON messages(msgid, area)");
    SqlSavepoint unit("import");
    if (!unit.Begun()) return 0;
    std::map<int64_t, int64_t> rowOfNumber;
    std::map<std::string, int64_t> userOfName;  // a base has few writers and many messages
    int64_t inserted = 0, duplicates = 0;
    for (ImportedMessage& m : list) {
        // The made-up msgid depends only on label and number, so importing the same base again
        // finds the same rows.
        if (m.msgId.empty()) m.msgId = "import " + label + " " + std::to_string(m.number);
        const int64_t there = QueryInt("SELECT id FROM messages WHERE msgid = :m AND area = :a",
                                       {{":m", m.msgId}, {":a", areaId}});
        if (there > 0) {
            // A duplicate still enters the map, so new replies to it are linked to the row already
            // stored.
            rowOfNumber[m.number] = there;
            ++duplicates;
            continue;
        }
        auto known = userOfName.find(m.fromName);
        // Names without a user are remembered too, which saves asking again for each of their
        // messages.
        if (known == userOfName.end())
            known = userOfName.emplace(m.fromName, UserIdByHandle(m.fromName)).first;
        const int64_t from = known->second;
        const auto reply = rowOfNumber.find(m.replyTo);
        const int64_t replyRow = m.replyTo != 0 && reply != rowOfNumber.end() ? reply->second : 0;
        if (!ExecSql("INSERT INTO messages(area, fromuser, fromname, toname, subject, body, "
                     "posted, msgid, exported, replyto) VALUES(:a, :u, :f, :t, :s, :b, :p, :m, "
                     "1, :r)",
                     {{":a", areaId},
                      {":u", from},
                      {":f", FirstChars(m.fromName, 36)},
                      {":t", FirstChars(m.toName, 36)},
                      {":s", FirstChars(m.subject, 72)},
                      {":b", m.body},
                      {":p", m.written},
                      {":m", m.msgId},
                      {":r", replyRow}}))
            continue;
        // Only a stored message gets an entry; a reply to one whose insert failed is stored with
        // replyto 0.
        rowOfNumber[m.number] = LastInsertId();
        if (from > 0) AddToUserInt(from, "posts", 1);
        ++inserted;
    }
    if (!unit.Commit()) {
        ConsolePrintLine("The messages couldn't be stored: nothing was imported.");
        return -1;
    }
    if (duplicates > 0) ConsolePrintLine(std::to_string(duplicates) + " were here already.");
    return inserted;
}

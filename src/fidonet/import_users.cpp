// Bringing in users from a CSV list or Synchronet's user.tab, their passwords bcrypt-hashed.
#include <cstdio>
#include <cstdlib>

#include "accounts/passwords.h"
#include "core/database.h"
#include "core/ini.h"
#include "core/node.h"
#include "core/text.h"
#include "core/utf8.h"
#include "fidonet/import_base.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/crypto.h"
#include "platform/files.h"

namespace {

// Reads user lists in two formats and makes a user from each usable row. Both importers split a
// line into fields, read them through a getter that gives empty text for a missing column, and
// pass them to ImportUser, which checks the handle, hashes the password and inserts the row. A
// result of 0 from it means no user was made, and the importers count only positive ids. The CSV
// importer also names each row it leaves out, while the Synchronet one passes over rows silently.
std::string Field(const std::vector<std::string>& f, size_t n) {
    return n < f.size() ? f[n] : std::string();
}

// A password nobody knows: two random numbers below 2^31 in hexadecimal.
std::string UnknownPassword() {
    std::string bytes = RandomBytes(8);
    // Too few random bytes give an empty password, on which ImportUser makes no user.
    if (bytes.size() < 8) return "";
    uint32_t a = 0, b = 0;
    for (int i = 0; i < 4; ++i) {
        a = a << 8 | uint8_t(bytes[i]);
        b = b << 8 | uint8_t(bytes[4 + i]);
    }
    char text[32];
    // Clearing the top bit keeps each number to at most 8 digits, so 16 digits and the final NUL
    // fit the buffer.
    std::snprintf(text, sizeof text, "%x%x", a & 0x7FFFFFFFu, b & 0x7FFFFFFFu);
    return text;
}

}  // namespace

// A comma splits only outside quotes, and a doubled quote inside them stands for one: ann,"x,
// ""y""",Oslo gives ann, then x, "y", then Oslo.
void SplitCsvLine(const std::string& line, std::vector<std::string>& out) {
    out.clear();
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, or its first half would
            // close the field.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.push_back(TrimSpaces(field));
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it. An empty line therefore gives one empty field, which
    // ImportCsvUsers recognises as blank.
    out.push_back(TrimSpaces(field));
}

int64_t SbbsDateTime(const std::string& text) {
    if (text.size() < 8) return 0;
    // Parts beyond the end count as 0, so "20240131" means midnight. In "20240131T154500" the
    // offsets step over the T and give 15, 45 and 0.
    auto num = [&](size_t from, size_t n) {
        return from < text.size() ? int(LeadingInteger(text.substr(from, n))) : 0;
    };
    return MakeLocalSeconds(num(0, 4), num(4, 2), num(6, 2), num(9, 2), num(11, 2), num(13, 2));
}

int64_t ImportUser(const std::string& handleIn, const std::string& passwordIn, bool upperCase,
                   const std::string& location, int64_t level, const std::string& realName,
                   const std::string& email, int64_t created, int64_t lastCall, int64_t calls,
                   int64_t posts, int64_t uploads, int64_t downloads) {
    const std::string handle = TrimSpaces(handleIn);
    // The limit counts characters and not bytes, so accented letters don't shorten the handle
    // allowed.
    if (handle.empty() || Utf8Length(handle) > 20) return 0;
    if (UserIdByHandle(handle) > 0) {
        ConsolePrintLine("  " + handle + ": there's a user called that already, left out");
        return 0;
    }
    // An empty password is replaced by a random one, so the account can't be entered with a blank.
    std::string password = passwordIn.empty() ? UnknownPassword() : passwordIn;
    if (password.empty()) return 0;
    // With upperCase set the hash is taken from the capitals, so "abc" and "ABC" hash the same
    // text; the "U:" put before it records that in the stored value.
    const std::string hash = HashPassword(upperCase ? UpperAscii(password) : password);
    // A failed hash stops here, before a row with no usable password is written.
    if (hash.empty()) return 0;
    const std::string pass = upperCase ? "U:" + hash : hash;
    if (!ExecSql("INSERT INTO users(handle, pass, realname, location, email, level, created, "
                 "lastcall, calls, posts, uploads, downloads) VALUES(:h, :p, :r, :l, :e, :lv, "
                 ":c, :lc, :n, :po, :u, :d)",
                 {{":h", handle},
                  {":p", pass},
                  {":r", FirstChars(realName, 40)},
                  {":l", FirstChars(location, 30)},
                  {":e", FirstChars(email, 60)},
                  {":lv", level},
                  {":c", created > 0 ? created : NowSeconds()},
                  {":lc", lastCall},
                  {":n", calls},
                  {":po", posts},
                  {":u", uploads},
                  {":d", downloads}}))
        return 0;
    return LastInsertId();
}

int64_t ImportCsvUsers(const std::string& file) {
    std::string bytes;
    // An empty file is reported like an unreadable one.
    if (!ReadWholeFile(file, bytes) || bytes.empty()) {
        ConsolePrintLine("Can't read " + file);
        return -1;
    }
    const std::string text = DecodeIniText(bytes);
    int64_t made = 0, leftOut = 0, lineNumber = 0;
    size_t start = 0;
    std::vector<std::string> f;
    // A row that is not brought in is named with its line, so the sysop can mend the file.
    auto leaveOut = [&](const std::string& why) {
        ConsolePrintLine("  line " + std::to_string(lineNumber) + ": " + why + ", left out");
        ++leftOut;
    };
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Counted before any row is skipped, so the printed number matches the line in the file,
        // blank lines and header included.
        ++lineNumber;
        std::erase(line, '\r');
        SplitCsvLine(line, f);
        if (f.size() == 1 && f[0].empty()) {
            leaveOut("blank");
            continue;
        }
        // The file is the sysop's own, but its text still goes to his terminal.
        const std::string handle = StripControlChars(f[0]);
        // The header is known by its first field in any case and on any line, and it isn't counted
        // as left out.
        if (LowerAscii(handle) == "handle") continue;  // the header
        if (f.size() < 2) {
            leaveOut(handle +
                     ": no password field (handle,password,location,level,real name,"
                     "email)");
            continue;
        }
        if (handle.empty()) {
            leaveOut("no handle");
            continue;
        }
        if (Utf8Length(handle) > 20) {
            leaveOut(handle + ": a handle is 20 characters at most");
            continue;
        }
        // A missing level, or one outside 1 to kLevelCoSysop, becomes kLevelNewUser, so the list
        // can't give anyone a level above co-sysop.
        int64_t level = LeadingInteger(Field(f, 3));
        if (level < 1 || level > kLevelCoSysop) level = kLevelNewUser;
        // ImportUser returns 0 for a taken handle and for a failed insert alike. This tells them
        // apart, so a taken handle is counted without a second printed line.
        const bool taken = UserIdByHandle(handle) > 0;  // ImportUser names these itself
        if (ImportUser(f[0], Field(f, 1), false, Field(f, 2), level, Field(f, 4), Field(f, 5), 0, 0,
                       0, 0, 0, 0) > 0) {
            ++made;
        } else if (taken) {
            ++leftOut;
        } else {
            leaveOut(handle + ": couldn't be stored");
        }
    }
    if (leftOut > 0)
        ConsolePrintLine("Left out " + CountedText(leftOut, "line") + " of " + file +
                         " (named above).");
    return made;
}

int64_t ImportSbbsUsers(const std::string& file) {
    std::string bytes;
    if (!ReadWholeFile(file, bytes)) {
        ConsolePrintLine("Can't read " + file);
        return -1;
    }
    // Text ends at the first NUL; without one, find gives npos and substr keeps everything.
    bytes = CleanUtf8(bytes.substr(0, bytes.find('\0')));
    int64_t made = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string::npos) break;
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && line.back() == '\t') line.pop_back();
        std::vector<std::string> f{""};  // fields count from 1
        size_t s = 0;
        for (;;) {
            const size_t tab = line.find('\t', s);
            // On the last field tab is npos, and substr cuts the huge length down to what is left
            // of the line.
            f.push_back(line.substr(s, tab - s));
            if (tab == std::string::npos) break;
            s = tab + 1;
        }
        if (Field(f, 2).empty()) continue;
        // The field is hexadecimal, and an empty one reads as 0. Either bit leaves the user out:
        // "41" has both, "2" has neither.
        const unsigned long flags = std::strtoul(Field(f, 17).c_str(), nullptr, 16);
        if ((flags & 1) != 0 || (flags & 0x40) != 0) continue;
        const int64_t n = LeadingInteger(Field(f, 50));
        // The source level is reduced to three steps: 95 becomes 90, 60 becomes 50 and 10 becomes
        // 20.
        const int64_t level = n >= 90 ? 90 : n >= 50 ? 50 : 20;
        // The password goes in with upperCase true. An absent creation date arrives as 0, for
        // which ImportUser stores the present time.
        if (ImportUser(Field(f, 2), Field(f, 48), true, Field(f, 10), level, Field(f, 3),
                       Field(f, 8), SbbsDateTime(Field(f, 32)), SbbsDateTime(Field(f, 31)),
                       LeadingInteger(Field(f, 33)), LeadingInteger(Field(f, 38)),
                       LeadingInteger(Field(f, 44)), LeadingInteger(Field(f, 46))) > 0)
            ++made;
    }
    return made;
}

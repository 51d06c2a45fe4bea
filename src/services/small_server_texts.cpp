// What gopher and gemini both show: the system information, a teletext page as 40-column
// text, the guests' page list and file areas, a bulletin's text; and their path reading.
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "files/file_areas.h"
#include "platform/files.h"
#include "services/gopher.h"
#include "teletext/page_store.h"
#include "teletext/row_decode.h"
#include "terminal/charset.h"
#include "terminal/output.h"

// Turns board, page, file-area and bulletin data into plain strings and lists, without writing to
// a connection itself. Two functions apply the guest level: IsGuestFileArea checks one area name
// against the guest listing, and GuestPageList collects the pages a guest may open. PageAsText and
// ReadBulletinText convert stored bytes and cells to UTF-8. Nothing is cached between calls, so
// each result reflects the settings, database and page store at that moment.
std::string LocalDateText(int64_t localSeconds) {
    return LogDateText(localSeconds);
}

// Keeps the first 16 characters of the log stamp; a shorter stamp passes through whole.
std::string LocalDateTimeText(int64_t localSeconds) {
    return LogStampText(localSeconds).substr(0, 16);
}

// Writes rest only on a match, so the caller's string survives a failed test. With prefix
// "/files/", the text "/files/a" leaves "a", and "/files/" alone matches with an empty rest.
bool AfterPrefix(const std::string& text, const char* prefix, std::string& rest) {
    const std::string p = prefix;
    if (text.compare(0, p.size(), p) != 0) return false;
    rest = text.substr(p.size());
    return true;
}

bool IsGuestFileArea(const std::string& area) {
    std::vector<std::string> areas;
    ListFileAreas(areas, kGuestLevel, 0);
    for (const std::string& a : areas)
        if (a == area) return true;
    return false;
}

std::string SystemInfoText() {
    const auto& b = BoardSettings;
    const std::string host = b.hostname;
    std::string out = b.name + "\n";
    out += "Sysop:    " + b.sysop + "\n";
    out += std::string("Software: Orvik ") + kSoftwareVersion + ", written in " +
           kSoftwareLanguage + "\n";
    out += std::string(10, ' ') + kSoftwareHomePage + "\n";
    // A query without a row gives an empty string, so the label still appears with nothing after
    // it.
    const auto count = [](const char* sql) {
        const auto row = QueryRow(sql);
        return row ? std::to_string(row->Int(0)) : std::string();
    };
    out += "Users:    " + count("SELECT COUNT(*) FROM users") + "\n";
    out += "Calls:    " + StatValue("calls", "0") + "\n";
    out += "Messages: " + count("SELECT COUNT(*) FROM messages") + "\n";
    out += "Pages:    " + std::to_string(CountPages()) + " teletext pages\n\n";
    out += "Ways in:\n";
    const auto port = [](int32_t p) { return std::to_string(p); };
    // Port 0 means the service is off, and its line is left out.
    if (b.telnet_port != 0) out += "  telnet    " + host + " " + port(b.telnet_port) + "\n";
    if (b.ssh_port != 0) out += "  ssh       ssh -p " + port(b.ssh_port) + " " + host + "\n";
    if (b.rlogin_port != 0) out += "  rlogin    " + host + " " + port(b.rlogin_port) + "\n";
    if (b.viewdata_port != 0) out += "  viewdata  " + host + " " + port(b.viewdata_port) + "\n";
    if (b.minitel_port != 0) out += "  Minitel   " + host + " " + port(b.minitel_port) + "\n";
    if (b.http_port != 0) out += "  web       http://" + host + ":" + port(b.http_port) + "/\n";
    return out;
}

std::string PageAsText(const TeletextPage& page) {
    std::string out;
    RowBuffer cells;
    for (int row = 0; row < kPageRows; ++row) {
        DecodeRow(page, row, cells, true, 2);
        std::string line;
        for (int c = 0; c < kPageColumns; ++c) {
            const DisplayCell& cell = cells[static_cast<size_t>(c)];
            // Hidden and control cells become spaces rather than vanishing, which keeps later
            // characters in their columns.
            if (cell.conceal || cell.character < 32)
                line += ' ';
            else
                AppendUtf8(line, static_cast<char32_t>(cell.character));
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::vector<ListedPage> GuestPageList() {
    std::map<int64_t, std::string> pages;
    // Subpages share a page number; the first one in store order that qualifies supplies the
    // description.
    for (const TeletextPage& p : PageStore)
        if (p.accessLevel <= kGuestLevel && p.pageFunction == 0 && !pages.count(p.page))
            pages[p.page] = p.description;
    // Live pages come second and overwrite, so their title wins over a stored page with the same
    // number. The map also leaves the list in ascending page order.
    for (const LivePage& live : LivePageTable) pages[live.page] = live.title;
    std::vector<ListedPage> out;
    for (const auto& [number, title] : pages) out.push_back({number, title});
    return out;
}

// False means the name was refused or is no regular file. True with opened still false means the
// file exists but couldn't be read.
bool ReadBulletinText(const std::string& name, std::string& text, bool& opened) {
    opened = false;
    text.clear();
    // The name must be a single path component, since it is appended directly to the folder
    // setting. Even "a..txt" is refused.
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find("..") != std::string::npos)
        return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(BoardSettings.bulletins_dir + name, ec)) return false;
    std::string bytes;
    if (!ReadWholeFile(BoardSettings.bulletins_dir + name, bytes)) return true;
    opened = true;
    const size_t dot = name.rfind('.');
    // ANSI art is cut at the DOS end-of-file byte and converted from code page 437, so both
    // branches end up with UTF-8.
    if (dot != std::string::npos && LowerAscii(name.substr(dot + 1)) == "ans") {
        const size_t eof = bytes.find('\x1a');
        if (eof != std::string::npos) bytes.resize(eof);
        std::string decoded;
        for (unsigned char b : bytes) AppendUtf8(decoded, Cp437ToUnicode(b));
        bytes = decoded;
    } else {
        bytes = CleanUtf8(bytes);
    }
    text = StripColourCodes(bytes);
    return true;
}

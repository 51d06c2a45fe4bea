/*
 * Builds the feeds as XML text in one string, from the newest public messages or the newest files
 * of the listed areas. Each builder first collects plain rows, then turns each row into an item or
 * entry whose address also serves as its identifier. Data stays unescaped in the rows and goes
 * through XmlText once, on its way into the markup, because Element writes what it is given.
 * Addresses are built from the host name and port in the settings, so changing either changes the
 * identifiers that readers remember.
 */
#include "web/feeds.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

#include "core/database.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "files/file_areas.h"
#include "files/web_links.h"
#include "messages/message_base.h"
#include "platform/clock.h"
#include "web/public_site.h"

namespace {

// Three letters a name with nothing between, so a name starts at three times its index. Weekday 0
// is Sunday.
constexpr const char* kDays = "SunMonTueWedThuFriSat";
constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr int64_t kFeedItems = 30;
constexpr int64_t kRssBodyChars = 2000;
constexpr int64_t kAtomBodyChars = 4000;

std::string BaseAddress() {
    return "http://" + BoardSettings.hostname + ":" + std::to_string(BoardSettings.http_port);
}

// "05 Mar 2025 19:30:00 +0000": the date without its weekday.
std::string ShortDateText(int64_t t) {
    const LocalTime lt = SplitLocalSeconds(t);
    char buf[48];
    // Takes just three letters from the month's offset: month 3 starts at 6 and gives "Mar". The
    // month must be 1 to 12 or the offset leaves the string.
    std::snprintf(buf, sizeof buf, "%02d %.3s %04d %02d:%02d:%02d +0000", lt.day,
                  kMonths + 3 * (lt.month - 1), lt.year, lt.hour, lt.minute, lt.second);
    return buf;
}

// Escapes nothing: the text must be a fixed one or have been through XmlText already. Escaping it
// here as well would show readers "&amp;" where the data has "&".
std::string Element(const char* name, const std::string& escapedText) {
    return std::string("<") + name + ">" + escapedText + "</" + name + ">";
}

// Filled by position in MessageItems, numbers first and then texts, which is not the order of the
// query's columns. A field added or moved here needs the same change there.
struct MessageItem {
    int64_t id = 0, posted = 0;
    std::string subject, fromname, body, area;
};

// Area 0 means all public areas. The public condition stays in the query when one area is asked
// for, so the number of an area that is not public gives an empty list and not its messages.
// Newest means the highest id, whatever the posted time says.
std::vector<MessageItem> MessageItems(int64_t area) {
    std::string sql = std::string(
                          "SELECT m.id, m.subject, m.fromname, m.body, m.posted, a.name "
                          "FROM messages m JOIN areas a ON a.id = m.area WHERE ") +
                      kPublicAreaSql;
    SqlParams params;
    if (area != 0) {
        sql += " AND m.area = :a";
        params.push_back({":a", area});
    }
    sql += " ORDER BY m.id DESC LIMIT " + std::to_string(kFeedItems);
    std::vector<MessageItem> items;
    for (const SqlRow& r : QueryRows(sql, params))
        items.push_back({r.Int(0), r.Int(4), r.Text(1), r.Text(2), r.Text(3), r.Text(5)});
    return items;
}

std::string FeedTitle(int64_t area) {
    std::string title = BoardSettings.name;
    if (area == 0) return title;
    const auto row =
        QueryRow("SELECT name, rgroup, readlevel FROM areas WHERE id = :a", {{":a", area}});
    // An area that does not exist and one that is not public both give "?", so the title does not
    // tell them apart.
    const bool open = row && PublicArea(row->Text(1), row->Int(2));
    return title + ": " + (open ? row->Text(0) : "?");
}

struct FileItem {
    int64_t date = 0, size = 0;
    std::string area, name, description;
};

// Gathers the files of all the listed areas before sorting, since the newest may be in any of
// them; the cut to kFeedItems has to come last. The work grows with the number of files stored,
// not with the length of the feed.
std::vector<FileItem> NewestFiles() {
    std::vector<std::string> areas;
    ListFileAreas(areas, 10, 0);
    std::vector<FileItem> items;
    for (const std::string& area : areas) {
        std::vector<FileEntry> files;
        ListAreaFiles(area, files);
        for (const FileEntry& f : files)
            items.push_back({f.date, f.size, area, f.name, f.description});
    }
    std::sort(items.begin(), items.end(), [](const FileItem& a, const FileItem& b) {
        // The sides are swapped to sort downwards, newest first. Area and name settle equal dates,
        // so the order, and which files fall past the cut, does not vary between requests.
        return std::tie(b.date, b.area, b.name) < std::tie(a.date, a.area, a.name);
    });
    if (static_cast<int64_t>(items.size()) > kFeedItems) items.resize(kFeedItems);
    return items;
}

// Percent-encoded but not yet escaped for XML: the callers pass the result through XmlText.
std::string FileAddress(const FileItem& f) {
    return BaseAddress() + "/file/" + PercentEncodeLink(f.area) + "/" + PercentEncodeLink(f.name);
}

// Already escaped, so it goes into Element as it is.
std::string FileSummary(const FileItem& f) {
    return XmlText(f.description + " (" + ByteSizeText(f.size) + ")");
}

}  // namespace

std::string IsoUtcText(int64_t t) {
    return IsoDateTime(t, 0);
}

std::string Rfc822DateText(int64_t t) {
    const LocalTime lt = SplitLocalSeconds(t);
    // The length of 3 is needed because the names run on to the end of the string: weekday 3
    // starts at 9 and gives "Wed".
    return std::string(kDays + 3 * lt.weekday, 3) + ", " + ShortDateText(t);
}

std::string XmlText(std::string_view text) {
    std::string kept;
    for (char c : CleanUtf8(text)) {
        const auto u = static_cast<unsigned char>(c);
        // Tested as an unsigned byte: where char is signed, the bytes of a multi-byte character
        // are negative and would be dropped here as controls.
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        kept += c;
    }
    // Escaped after the cleaning, so the markup added here is not filtered itself: "A&B" with a
    // control byte inside becomes "A&amp;B".
    return HtmlEscape(kept);
}

std::string BuildRssFeed(int64_t area) {
    const std::string base = BaseAddress();
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>";
    out += Element("title", XmlText(FeedTitle(area)));
    out += Element("link", XmlText(base + "/"));
    out += Element("description",
                   XmlText("Messages from " + BoardSettings.name + ", a teletext and BBS hybrid"));
    out += Element("generator", "Orvik 1.1.0");
    for (const MessageItem& m : MessageItems(area)) {
        const std::string link = XmlText(base + "/msg/" + std::to_string(m.id));
        // The body is cut before it is escaped; the other way round the cut could fall inside an
        // "&amp;" and break the XML. The date goes without its weekday, which RFC 822 leaves
        // optional.
        out += "<item>" + Element("title", XmlText(m.subject)) + Element("link", link) +
               Element("guid", link) + Element("author", XmlText(m.fromname)) +
               Element("category", XmlText(m.area)) + Element("pubDate", ShortDateText(m.posted)) +
               Element("description", XmlText(FirstChars(m.body, kRssBodyChars))) + "</item>";
    }
    return out + "</channel></rss>";
}

std::string BuildAtomFeed(int64_t area) {
    const std::string base = BaseAddress();
    // Used both as the feed's id and as its link to itself: "/atom" for all areas, "/atom/5" for
    // area 5.
    const std::string self =
        XmlText(base + "/atom" + (area != 0 ? "/" + std::to_string(area) : ""));
    const std::vector<MessageItem> items = MessageItems(area);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<feed xmlns=\"http://www.w3.org/2005/Atom\">";
    out += Element("title", XmlText(FeedTitle(area)));
    out += Element("id", self);
    out += "<link rel=\"self\" href=\"" + self + "\"/>";
    out += "<link href=\"" + XmlText(base + "/") + "\"/>";
    out += "<generator version=\"1.1.0\">Orvik</generator>";
    // Atom requires this element even in a feed without entries, hence the current time then;
    // front() may not be called on an empty list. Otherwise it is the time of the message with the
    // highest id, the first in the list.
    out += Element("updated", IsoUtcText(items.empty() ? NowSeconds() : items.front().posted));
    for (const MessageItem& m : items) {
        const std::string link = XmlText(base + "/msg/" + std::to_string(m.id));
        out += "<entry>" + Element("title", XmlText(m.subject)) + Element("id", link) +
               "<link href=\"" + link + "\"/>" + Element("updated", IsoUtcText(m.posted)) +
               "<author>" + Element("name", XmlText(m.fromname)) + "</author><category term=\"" +
               XmlText(m.area) + "\"/><content type=\"text\">" +
               XmlText(FirstChars(m.body, kAtomBodyChars)) + "</content></entry>";
    }
    return out + "</feed>";
}

std::string BuildFilesFeed(bool atom) {
    const std::string base = BaseAddress();
    // Escaped here once for both formats, so it goes into Element unchanged.
    const std::string title = XmlText(BoardSettings.name + ": new files");
    const std::vector<FileItem> items = NewestFiles();
    std::string out;
    if (atom) {
        out =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<feed xmlns=\"http://www.w3.org/2005/Atom\">";
        out += Element("title", title) + Element("id", XmlText(base + "/atom/files")) +
               Element("updated", IsoUtcText(NowSeconds())) + "<link href=\"" +
               XmlText(base + "/files") + "\"/>";
        for (const FileItem& f : items) {
            // The address doubles as the entry's id, so a file replaced under the same name in the
            // same area keeps its id and only its date changes.
            const std::string link = XmlText(FileAddress(f));
            out += "<entry>" + Element("title", XmlText(f.name)) + Element("id", link) +
                   "<link href=\"" + link + "\"/>" + Element("updated", IsoUtcText(f.date)) +
                   "<author>" + Element("name", XmlText(BoardSettings.name)) +
                   "</author><category term=\"" + XmlText(f.area) + "\"/>" +
                   Element("summary", FileSummary(f)) + "</entry>";
        }
        return out + "</feed>";
    }
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>";
    out += Element("title", title) + Element("link", XmlText(base + "/files")) +
           Element("description", "New files in the file areas") +
           Element("generator", "Orvik 1.1.0");
    for (const FileItem& f : items) {
        const std::string link = XmlText(FileAddress(f));
        out += "<item>" + Element("title", XmlText(f.name)) + Element("link", link) +
               Element("guid", link) + Element("category", XmlText(f.area)) +
               Element("pubDate", Rfc822DateText(f.date)) + Element("description", FileSummary(f)) +
               "</item>";
    }
    return out + "</channel></rss>";
}

// The gemini server: the URL, the path table and every page of the board's gemini space.
#include "services/gemini.h"

#include <cstdio>
#include <vector>

#include "core/database.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "files/file_areas.h"
#include "files/web_links.h"
#include "games/league/league.h"
#include "services/gopher.h"
#include "services/mail_format.h"
#include "teletext/page_store.h"
#include "terminal/output.h"

namespace {

// The header line of a page that was found: Gemini's status 20 and the type. The body follows
// straight after its line feed.
const char* const kPageHeader = "20 text/gemini; charset=utf-8\n";

// Keeps a text's trailing empty lines from showing above the closing fence.
std::string WithoutTrailingLfs(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// GuardPreformatted ends each line it gives with a line feed, so the closing fence starts a line
// of its own, as it must to count as one.
std::string Fenced(const std::string& text) {
    return "```\n" + GuardPreformatted(text) + "```\n";
}

// 51 is Gemini's "not found". The words go into the header, which is a single line, so text taken
// from a request has to lose its control characters before it gets here.
void Status51(RequestSession& s, const std::string& meta) {
    SendGeminiAnswer(s, "51 " + meta + "\n");
}

void HomePage(RequestSession& s) {
    const auto& b = BoardSettings;
    const std::string& h = b.hostname;
    std::string out = kPageHeader;
    out += "# " + b.name + "\n";
    out += std::string("A teletext, videotex and BBS hybrid, running Orvik ") + kSoftwareVersion +
           ", written in " + kSoftwareLanguage + ".\n\n";
    out += "=> /areas Message areas\n=> /pages Teletext pages\n=> /files Files\n=> /who Who's on\n";
    if (!QuizLeagueSettings.leagueEcho.empty()) out += "=> /league The league\n";
    out += "=> /info About this BBS\n\n## Join in\nGemini only reads. To write, call the BBS:\n";
    const auto p = [](int32_t port) { return std::to_string(port); };
    // Port 0 means that the service is off, here and for the three below, and its link is left
    // out.
    if (b.telnet_port != 0)
        out += "=> telnet://" + h + ":" + p(b.telnet_port) + " telnet " + h + " " +
               p(b.telnet_port) + "\n";
    if (b.ssh_port != 0)
        out += "=> ssh://" + h + ":" + p(b.ssh_port) + " ssh -p " + p(b.ssh_port) + " " + h + "\n";
    if (b.http_port != 0)
        out += "=> http://" + h + ":" + p(b.http_port) + "/ the website, with a terminal in it\n";
    if (b.gopher_port != 0)
        out += "=> gopher://" + h + ":" + p(b.gopher_port) + "/ the same in Gopher\n";
    SendGeminiAnswer(s, out);
}

// kGuestAreaSql is pasted into the WHERE clause as text, and the queries here that use it name the
// areas table "a"; keep that alias when changing one. An area's description goes on a line of its
// own under the link, and only when there is one.
void AreasPage(RequestSession& s) {
    std::string out = std::string(kPageHeader) + "# Message areas\n\n";
    for (const SqlRow& r : QueryRows(std::string("SELECT a.id, a.name, a.description, (SELECT "
                                                 "COUNT(*) FROM messages m WHERE m.area = a.id) "
                                                 "FROM areas a WHERE ") +
                                     kGuestAreaSql + " ORDER BY a.sort, a.id")) {
        out += "=> /area/" + std::to_string(r.Int(0)) + " " + r.Text(1) + " (" +
               std::to_string(r.Int(3)) + ")\n";
        if (!r.Text(2).empty()) out += r.Text(2) + "\n";
    }
    SendGeminiAnswer(s, out + "\n=> / Back to the front page\n");
}

void AreaPage(RequestSession& s, int64_t id) {
    // This lookup is also the access check: an area that guests may not read gives an empty name,
    // just like one that doesn't exist. The message query below has no guest condition of its own,
    // so it must stay behind this test.
    const std::string name = QueryText(
        std::string("SELECT name FROM areas a WHERE id = :a AND ") + kGuestAreaSql, {{":a", id}});
    if (name.empty()) {
        Status51(s, "There's no such area");
        return;
    }
    std::string out = std::string(kPageHeader) + "# " + name + "\n\n";
    // The 60 newest by id, newest first; older messages aren't listed.
    for (const SqlRow& r : QueryRows("SELECT id, subject, fromname, posted FROM messages WHERE "
                                     "area = :a ORDER BY id DESC LIMIT 60",
                                     {{":a", id}}))
        out += "=> /msg/" + std::to_string(r.Int(0)) + " " + LocalDateText(r.Int(3)) + " " +
               r.Text(1) + " (" + r.Text(2) + ")\n";
    SendGeminiAnswer(s, out + "\n=> /areas All the areas\n");
}

// Joining the area lets the guest condition apply to the message, so one in a closed area is
// answered exactly like a missing one.
void MessagePage(RequestSession& s, int64_t id) {
    const auto r = QueryRow(std::string("SELECT a.name, m.fromname, m.toname, m.subject, m.posted, "
                                        "m.body, m.area, m.replyto FROM messages m JOIN areas a "
                                        "ON a.id = m.area WHERE m.id = :id AND ") +
                                kGuestAreaSql,
                            {{":id", id}});
    if (!r) {
        Status51(s, "There's no such message");
        return;
    }
    std::string out = std::string(kPageHeader) + "# " + r->Text(3) + "\n\n";
    out += "From " + r->Text(1) + " to " + r->Text(2) + ", " + LocalDateTimeText(r->Int(4)) +
           ", in " + r->Text(0) + "\n\n";
    // Carriage returns go first, or they would stop the trimming: "text\r\n\r\n" becomes
    // "text\n\n" and then "text". Fencing comes last, so three backquotes that appear at a line's
    // start once the colour codes are gone are still guarded.
    out += Fenced(StripColourCodes(WithoutTrailingLfs(WithoutCr(r->Text(5))))) + "\n";
    // A replyto of 0 means that the message answers none. The message linked to isn't checked
    // here; following the link runs this page's own guest check on it.
    if (r->Int(7) != 0) out += "=> /msg/" + std::to_string(r->Int(7)) + " The message it answers\n";
    // A reply has its own area, so the guest condition is applied again instead of being taken
    // over from the message shown.
    const auto replies = QueryRows(
        std::string("SELECT m.id, m.subject, m.fromname FROM messages m JOIN areas a ON a.id = "
                    "m.area WHERE m.replyto = :id AND ") +
            kGuestAreaSql + " ORDER BY m.id",
        {{":id", id}});
    if (!replies.empty()) out += "## Replies\n";
    for (const SqlRow& reply : replies)
        out += "=> /msg/" + std::to_string(reply.Int(0)) + " " + reply.Text(1) + " (" +
               reply.Text(2) + ")\n";
    SendGeminiAnswer(s, out + "\n=> /area/" + std::to_string(r->Int(6)) + " Back to the area\n");
}

void PagesPage(RequestSession& s) {
    std::string out = std::string(kPageHeader) + "# Teletext pages\n\n";
    for (const ListedPage& p : GuestPageList()) {
        const std::string number = PageNumberText(static_cast<int>(p.number));
        out += "=> /page/" + number + " " + number + " " + p.title + "\n";
    }
    SendGeminiAnswer(s, out + "\n=> / Back to the front page\n");
}

void GeminiTeletextPage(RequestSession& s, int number) {
    // The first load gives both subpage 0 and the number of subpages. SharedPageBuffer holds one
    // subpage at a time, so what is needed of it has to be used before the next load.
    const int64_t count = LoadPageForDisplay(number, 0, SharedPageBuffer, kGuestLevel);
    if (count <= 0) {
        Status51(s, "There's no page " + PageNumberText(number));
        return;
    }
    std::string out = std::string(kPageHeader) + "# Page " + PageNumberText(number) + " " +
                      SharedPageBuffer.description + "\n";
    for (int64_t i = 0; i < count; ++i) {
        // Subpage 0 is still in the buffer from the load above, so loading starts at the second
        // round. If a later subpage can't be loaded, the answer goes out with those already added.
        if (i > 0 && LoadPageForDisplay(number, i, SharedPageBuffer, kGuestLevel) <= 0) break;
        // A page with one subpage gets no heading; one with three gets "1 of 3" to "3 of 3".
        if (count >= 2)
            out += "## " + std::to_string(i + 1) + " of " + std::to_string(count) + "\n";
        // Text after an opening fence is the block's caption, which a client can show or read out
        // in place of the character graphics.
        out += "```" + SharedPageBuffer.description + "\n" +
               GuardPreformatted(WithoutTrailingLfs(PageAsText(SharedPageBuffer))) + "```\n";
    }
    static const char* const kColours[] = {"Red", "Green", "Yellow", "Cyan"};
    // The four coloured links come from the buffer as the loop left it, so after a full run they
    // are the last subpage's.
    for (int k = 0; k < 4; ++k) {
        const int64_t link = SharedPageBuffer.fastext[static_cast<size_t>(k)];
        // Links outside 1 to 0x8FF, such as 0 or 0x900, lead to no page and are skipped.
        if (link < 1 || link > 0x8FF) continue;
        const std::string n = PageNumberText(static_cast<int>(link));
        out += "=> /page/" + n + " " + kColours[k] + ": " + n + "\n";
    }
    // Page numbers are stepped as hexadecimal values, so the one before 0x200 is 0x1FF and the one
    // after 0x109 is 0x10A. 0x100 gets no previous link and 0x8FF no next one. Whether the
    // neighbour exists isn't checked: its link may lead to a 51 answer.
    if (number >= 0x101) {
        const std::string n = PageNumberText(number - 1);
        out += "=> /page/" + n + " Page " + n + "\n";
    }
    if (number <= 0x8FE) {
        const std::string n = PageNumberText(number + 1);
        out += "=> /page/" + n + " Page " + n + "\n";
    }
    SendGeminiAnswer(s, out + "=> /pages All the pages\n");
}

// An empty area asks for the list of areas, any other for that area's files. The list is made at
// guest level, but a URL can name an area that isn't on it, so the name is checked again before
// its files are shown.
void FilesPage(RequestSession& s, const std::string& area) {
    if (area.empty()) {
        std::vector<std::string> areas;
        ListFileAreas(areas, kGuestLevel, 0);
        std::string out = std::string(kPageHeader) + "# Files\n\n";
        for (const std::string& a : areas)
            out += "=> /files/" + PercentEncodeLink(a) + " " + a + " (" +
                   std::to_string(CountAreaFiles(a)) + " files): " + FileAreaDescription(a) + "\n";
        SendGeminiAnswer(s, out + "\n=> / Back to the front page\n");
        return;
    }
    if (!IsGuestFileArea(area)) {
        Status51(s, "There's no such file area");
        return;
    }
    std::string out =
        std::string(kPageHeader) + "# " + area + "\n" + FileAreaDescription(area) + "\n\n";
    std::vector<FileEntry> files;
    ListAreaFiles(area, files);
    // Area and file name are encoded separately, with the slash between them left plain, because
    // FileSend splits the link at its first slash.
    for (const FileEntry& f : files)
        out += "=> /file/" + PercentEncodeLink(area) + "/" + PercentEncodeLink(f.name) + " " +
               f.name + " (" + ByteSizeText(f.size) + ") " + f.description + "\n";
    SendGeminiAnswer(s, out + "\n=> /files All the file areas\n");
}

void FileSend(RequestSession& s, const std::string& rest) {
    // Split before decoding, so an encoded slash stays part of the name: "a/b%2Fc" gives the area
    // "a" and the name "b/c". Without a slash the whole text is the area and the name is empty.
    const size_t slash = rest.find('/');
    const std::string area = GeminiPercentDecode(rest.substr(0, slash));
    const std::string name =
        slash == std::string::npos ? "" : GeminiPercentDecode(rest.substr(slash + 1));
    const std::string path = FindPublicFile(area, name);
    // The file is attached before the header is sent, because a failure can then still be answered
    // with 51; after a 20 header it would be too late.
    if (path.empty() || !AppendAnswerFile(s, path)) {
        Status51(s, "There's no such file");
        return;
    }
    SendGeminiAnswer(s, "20 " + GeminiMimeType(name) + "\n");
    LogLine("gemini: sent " + area + "/" + name);
}

}  // namespace

// Adds nothing to the text: the caller's answer has to begin with its status line.
void SendGeminiAnswer(RequestSession& s, const std::string& text) {
    SendTextAnswer(s, text);
}

// A line that starts with three backquotes would end the preformatted block and let the rest be
// read as links and headings. A space in front makes it ordinary text.
std::string GuardPreformatted(const std::string& text) {
    std::string out;
    for (const std::string& piece : SplitLines(text))
        out += (piece.compare(0, 3, "```") == 0 ? " " : "") + piece + "\n";
    return out;
}

std::string GeminiPercentDecode(const std::string& text) {
    // The bytes are gathered first and made into text at the end, since one character can span
    // several escapes, as "%C3%A9" does.
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there and be hexadecimal: "%41" gives "A", while "%4" at the end or
        // "%zz" stays as written.
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            bytes +=
                static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i] == '+' ? ' ' : text[i];
        }
    }
    return Utf8TextOf(bytes);
}

std::string GeminiMimeType(const std::string& name) {
    const size_t dot = name.rfind('.');
    // The last dot decides and case doesn't matter: "READ.ME" gives "me" and so plain text,
    // "a.tar.gz" gives "gz" and so the general binary type. A name without a dot gets that type
    // too.
    const std::string ext = dot == std::string::npos ? "" : LowerAscii(name.substr(dot + 1));
    if (ext == "txt" || ext == "nfo" || ext == "diz" || ext == "me" || ext == "doc" ||
        ext == "pb" || ext == "bas")
        return "text/plain";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "gmi") return "text/gemini";
    return "application/octet-stream";
}

// Gives the body without a status line, so AnswerGemini puts the page header in front. A game
// without rows is left out, heading included, and ranks start again at 1 for each game.
std::string GeminiLeagueText() {
    std::string out =
        "# The league\nThe best on every BBS in the league, as each sent them last.\n";
    for (const char* game :
         {"zuravirad", "varidada", "quiz", "daruvived", "gridrunners", "chess", "draughts"}) {
        std::vector<LeagueRow> rows;
        LeagueRowsOfGame(game, rows, 10);
        if (rows.empty()) continue;
        out += "\n## " + LeagueGameTitle(game) + "\n```\n";
        int rank = 0;
        for (const LeagueRow& r : rows) {
            char line[32];
            std::snprintf(line, sizeof line, "%2d  ", ++rank);
            char score[32];
            std::snprintf(score, sizeof score, "%9lld", static_cast<long long>(r.score));
            // Fixed widths line the columns up inside the fence: 4 for the rank, 18 for the
            // player, 26 for the BBS and 9 for the score, 57 in all. A score of more than nine
            // characters widens its row.
            out += std::string(line) + FitChars(r.player, 18) + FitChars(r.bbs, 26) + score + "\n";
        }
        out += "```\n";
    }
    return out;
}

void AnswerGemini(RequestSession& s, const std::string& line) {
    if (LowerAscii(line.substr(0, 9)) != "gemini://") {
        SendGeminiAnswer(s, "59 Only gemini:// URLs here\n");
        return;
    }
    const std::string rest = line.substr(9);
    const size_t slash = rest.find('/');
    const std::string host = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "" : rest.substr(slash);
    path = path.substr(0, path.find('?'));
    path = path.substr(0, path.find('#'));
    if (path.empty()) {
        // 31 is Gemini's permanent redirect, here to the same host with a slash added. Control
        // characters are taken out of the host because it goes into the one-line header.
        SendGeminiAnswer(s, "31 gemini://" + StripControlChars(host) + "/\n");
        return;
    }
    std::string arg;
    // Lists are matched by their whole path and single items by a prefix, with the rest left in
    // arg: "/area/12" gives "12". The bare "/files/" has to be tested before the "/files/" prefix,
    // so that it shows the list of areas.
    if (path == "/") {
        HomePage(s);
    } else if (path == "/areas") {
        AreasPage(s);
    } else if (AfterPrefix(path, "/area/", arg)) {
        AreaPage(s, LeadingInteger(arg));
    } else if (AfterPrefix(path, "/msg/", arg)) {
        MessagePage(s, LeadingInteger(arg));
    } else if (path == "/pages") {
        PagesPage(s);
    } else if (AfterPrefix(path, "/page/", arg)) {
        GeminiTeletextPage(s, ParsePageNumber(arg));
    } else if (path == "/files" || path == "/files/") {
        FilesPage(s, "");
    } else if (AfterPrefix(path, "/files/", arg)) {
        // The area is decoded here as a whole, while FileSend below gets its argument still
        // encoded because it has to find the slash first.
        FilesPage(s, GeminiPercentDecode(arg));
    } else if (AfterPrefix(path, "/file/", arg)) {
        FileSend(s, arg);
    } else if (path == "/who") {
        SendGeminiAnswer(
            s, std::string(kPageHeader) + "# Who's on\n" + Fenced(WhoIsOnText()) + "=> / Back\n");
    } else if (path == "/info") {
        SendGeminiAnswer(s, std::string(kPageHeader) + "# About " + BoardSettings.name + "\n" +
                                Fenced(SystemInfoText()) + "=> / Back\n");
    } else if (path == "/league") {
        // Not passed through Fenced: the league text has headings and sets its own fences around
        // the tables.
        SendGeminiAnswer(s, std::string(kPageHeader) + GeminiLeagueText() + "\n=> / Back\n");
    } else {
        Status51(s, "There's nothing called " + StripControlChars(path) + " here");
    }
}

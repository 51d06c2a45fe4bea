// The gopher server: the selector table and every menu and document of the board's gopher
// space, all of it what a guest may see.
#include "services/gopher.h"

#include <algorithm>
#include <cstdio>

#include "core/database.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "files/file_areas.h"
#include "messages/bulletins.h"
#include "services/kept_answers.h"
#include "services/mail_format.h"
#include "teletext/page_store.h"
#include "terminal/output.h"

namespace {

// A tab parts the fields of a menu line, so one left inside a text would push the rest into the
// wrong field. Each becomes a single space and the length stays the same.
std::string NoTabs(std::string text) {
    for (char& c : text)
        if (c == '\t') c = ' ';
    return text;
}

// The lone dot that closes a menu. AnswerGopher sends it after the menu branches, while documents
// and files return before it. KeptGopherAnswer calls it itself, so that the dot is part of the
// copy it keeps.
void EndLine(RequestSession& s) {
    SendTextAnswer(s, ".\n");
}

// The items that lead back into this server pass an empty host and port -1, which GopherItemLine
// replaces with the board's own hostname and gopher port.
void MainMenu(RequestSession& s) {
    const auto& b = BoardSettings;
    GopherInfoLine(s, b.name);
    GopherInfoLine(s,
                   std::string("a teletext, videotex and BBS hybrid - Orvik ") + kSoftwareVersion);
    GopherInfoLine(s, "");
    GopherItemLine(s, '1', "Message areas", "/areas", "", -1);
    GopherItemLine(s, '1', "Teletext pages", "/pages", "", -1);
    GopherItemLine(s, '1', "Bulletins", "/bulletins", "", -1);
    GopherItemLine(s, '1', "Files", "/files", "", -1);
    GopherItemLine(s, '0', "Who's on", "/who", "", -1);
    GopherItemLine(s, '0', "About this system", "/info", "", -1);
    GopherInfoLine(s, "");
    GopherInfoLine(s, "To join in, call the BBS:");
    // A port of 0 in the settings leaves that way in out of the menu. Type 8 makes the client open
    // a telnet session itself, so this item carries a real host and port and an empty selector.
    if (b.telnet_port != 0)
        GopherItemLine(s, '8', "telnet " + b.hostname + " " + std::to_string(b.telnet_port), "",
                       b.hostname, b.telnet_port);
    // Type h with a selector beginning "URL:" is the gopher convention for a web link: the client
    // takes the address from the selector, and the host and port fields stay those of this server.
    if (b.http_port != 0)
        GopherItemLine(s, 'h', "the web terminal",
                       "URL:http://" + b.hostname + ":" + std::to_string(b.http_port) + "/", "",
                       -1);
    if (b.ssh_port != 0)
        GopherInfoLine(s, "ssh -p " + std::to_string(b.ssh_port) + " " + b.hostname);
}

// The columns are 0 id, 1 name, 2 description and 3 the message count. kGuestAreaSql names its
// columns through the alias "a", so a query using it must give the areas table that alias.
void AreasMenu(RequestSession& s) {
    for (const SqlRow& r : QueryRows(std::string("SELECT a.id, a.name, a.description, (SELECT "
                                                 "COUNT(*) FROM messages m WHERE m.area = a.id) "
                                                 "FROM areas a WHERE ") +
                                     kGuestAreaSql + " ORDER BY a.sort, a.id"))
        GopherItemLine(s, '1', r.Text(1) + " (" + std::to_string(r.Int(3)) + ") - " + r.Text(2),
                       "/area/" + std::to_string(r.Int(0)), "", -1);
}

// The id comes from the selector, so the guest condition stands in both queries. An area closed to
// guests then looks the same as one that doesn't exist: the "(no such area)" heading and no items.
// Otherwise the 100 highest message ids are listed, highest first.
void AreaMenu(RequestSession& s, int64_t id) {
    const auto name = QueryRow(
        std::string("SELECT name FROM areas a WHERE id = :a AND ") + kGuestAreaSql, {{":a", id}});
    GopherInfoLine(s, name ? name->Text(0) : "(no such area)");
    GopherInfoLine(s, "");
    for (const SqlRow& r :
         QueryRows(std::string("SELECT m.id, m.subject, m.fromname, m.posted FROM messages m JOIN "
                               "areas a ON a.id = m.area WHERE m.area = :a AND ") +
                       kGuestAreaSql + " ORDER BY m.id DESC LIMIT 100",
                   {{":a", id}}))
        GopherItemLine(s, '0',
                       LocalDateText(r.Int(3)) + "  " + FitChars(r.Text(2), 18) + "  " + r.Text(1),
                       "/msg/" + std::to_string(r.Int(0)), "", -1);
}

// A client can ask for any message number without going through a menu. The join to the area's row
// is there for the guest condition, and a message in a closed area gets the same reply as a
// missing one.
void MessageText(RequestSession& s, int64_t id) {
    const auto r = QueryRow(
        std::string("SELECT a.name, m.fromname, m.toname, m.subject, m.posted, m.body FROM "
                    "messages m JOIN areas a ON a.id = m.area WHERE m.id = :id AND ") +
            kGuestAreaSql,
        {{":id", id}});
    if (!r) {
        SendPlainTextAnswer(s, "There's no such message.");
        return;
    }
    SendPlainTextAnswer(s, "Area:    " + r->Text(0) + "\nFrom:    " + r->Text(1) +
                               "\nTo:      " + r->Text(2) + "\nSubject: " + r->Text(3) +
                               "\nDate:    " + LocalDateTimeText(r->Int(4)) + "\n\n" +
                               StripColourCodes(r->Text(5)));
}

// PageNumberText writes the number for both the display and the selector; AnswerGopher turns the
// selector's part back into a number with ParsePageNumber.
void PagesMenu(RequestSession& s) {
    GopherInfoLine(s, "Teletext pages (40 columns; mosaics drawn with block characters)");
    GopherInfoLine(s, "");
    for (const ListedPage& p : GuestPageList()) {
        const std::string number = PageNumberText(static_cast<int>(p.number));
        GopherItemLine(s, '0', "P" + number + "  " + p.title, "/page/" + number, "", -1);
    }
}

void PageText(RequestSession& s, int number) {
    // The result serves both as the number of subpages and as the sign of failure: zero or less
    // means there is nothing to show at guest level.
    const int64_t count = LoadPageForDisplay(number, 0, SharedPageBuffer, kGuestLevel);
    if (count <= 0) {
        SendPlainTextAnswer(s, "There's no page " + PageNumberText(number) + ".");
        return;
    }
    // SharedPageBuffer is overwritten by the next load, so each subpage has to be turned into text
    // before another is fetched.
    std::string out = PageAsText(SharedPageBuffer);
    // Subpage 0 is already in the text, so a count of 3 loads subpages 1 and 2 here. A load that
    // fails part way ends the loop, and what was gathered so far is still sent.
    for (int64_t i = 1; i < count; ++i) {
        if (LoadPageForDisplay(number, i, SharedPageBuffer, kGuestLevel) <= 0) break;
        out += "\n" + PageAsText(SharedPageBuffer);
    }
    SendPlainTextAnswer(s, out);
}

void BulletinsMenu(RequestSession& s) {
    const std::vector<std::string> files = BulletinFiles();
    for (const std::string& file : files)
        GopherItemLine(s, '0', BulletinTitle(file), "/bulletin/" + file, "", -1);
    if (files.empty()) GopherInfoLine(s, "No bulletins today.");
}

// The name is whatever followed "/bulletin/" in the request, so ReadBulletinText decides whether
// it is a bulletin at all. A file that is there but couldn't be read leaves the answer empty.
void BulletinText(RequestSession& s, const std::string& name) {
    std::string text;
    bool opened = false;
    if (!ReadBulletinText(name, text, opened)) {
        SendPlainTextAnswer(s, "There's no such bulletin.");
        return;
    }
    if (opened) SendPlainTextAnswer(s, text);
}

// An empty area name lists the areas, any other name the files of that area. Either way
// AnswerGopher adds the closing dot, so the early returns must not send one.
void FilesMenu(RequestSession& s, const std::string& area) {
    if (area.empty()) {
        std::vector<std::string> areas;
        ListFileAreas(areas, kGuestLevel, 0);
        for (const std::string& a : areas)
            GopherItemLine(
                s, '1',
                a + " (" + std::to_string(CountAreaFiles(a)) + " files) " + FileAreaDescription(a),
                "/files/" + a, "", -1);
        if (areas.empty()) GopherInfoLine(s, "There are no file areas yet.");
        return;
    }
    // The list above offers guest areas, but the name here was sent by the client and may be one
    // that was never listed, so it is checked again.
    if (!IsGuestFileArea(area)) {
        GopherInfoLine(s, "There's no such file area.");
        return;
    }
    GopherInfoLine(s, area + " - " + FileAreaDescription(area));
    GopherInfoLine(s, "");
    std::vector<FileEntry> files;
    ListAreaFiles(area, files);
    for (const FileEntry& f : files) {
        char size[16];
        // Sizes are right-aligned in seven columns so that they line up; a text longer than 15
        // characters would be cut to fit the buffer.
        std::snprintf(size, sizeof size, "%7s", ByteSizeText(f.size).c_str());
        // Only the display gets the fitted name. The selector needs the full one, because FileSend
        // looks the file up by it. Type 9 has the client save the file as binary.
        GopherItemLine(s, '9', FitChars(f.name, 16) + " " + size + "  " + f.description,
                       "/file/" + area + "/" + f.name, "", -1);
    }
}

void FileSend(RequestSession& s, const std::string& rest) {
    // The first slash parts area from name: "utils/arc.zip" gives "utils" and "arc.zip". Without a
    // slash the whole text is the area and the name is empty.
    const size_t slash = rest.find('/');
    const std::string area = rest.substr(0, slash);
    const std::string name = slash == std::string::npos ? "" : rest.substr(slash + 1);
    const std::string path = FindPublicFile(area, name);
    if (path.empty()) {
        SendTextAnswer(s, "There's no such file.\n");
        return;
    }
    if (AppendAnswerFile(s, path)) LogLine("gopher: sent " + area + "/" + name);
}

}  // namespace

void GopherItemLine(RequestSession& s, char type, const std::string& display,
                    const std::string& selector, const std::string& host, int64_t port) {
    const std::string& server = host.empty() ? BoardSettings.hostname : host;
    std::string line;
    // The 16 spare bytes cover the type, three tabs and the line end, which are 5, and leave 11
    // for the port's digits.
    line.reserve(display.size() + selector.size() + server.size() + 16);
    line += type;
    line += display;
    // This has to run while the line holds just the type and the display, because the tabs added
    // below are the real separators.
    std::replace(line.begin() + 1, line.end(), '\t', ' ');
    line += '\t';
    line += selector;
    line += '\t';
    line += server;
    line += '\t';
    // Only a negative port means the board's own; 0 is written as 0.
    line += std::to_string(port < 0 ? BoardSettings.gopher_port : port);
    line += '\n';
    SendTextAnswer(s, line);
}

// Type i is plain text that can't be chosen, yet clients still expect all the fields, so the
// selector, host and port are fillers.
void GopherInfoLine(RequestSession& s, const std::string& text) {
    SendTextAnswer(s, "i" + NoTabs(text) + "\tfake\t(NULL)\t0\n");
}

void SendPlainTextAnswer(RequestSession& s, const std::string& text) {
    SendTextAnswer(s, WithoutCr(text));
}

namespace {

// The answers built from the database and the links' host and port alone: kept.
bool KeptGopherAnswer(RequestSession& s, const std::string& selector) {
    // Each test runs only if those before it failed, so rest holds what followed the prefix that
    // matched: "/area/12" leaves "12".
    std::string rest;
    const bool areas = selector == "/areas";
    const bool area = !areas && AfterPrefix(selector, "/area/", rest);
    const bool message = !areas && !area && AfterPrefix(selector, "/msg/", rest);
    if (!areas && !area && !message) return false;
    if (const std::string* kept = KeptAnswer(kRequestGopher, selector)) {
        s.answer += *kept;
        return true;
    }
    // The answer may already hold something, so the start is marked and only what is added from
    // here on is kept. The replies for an area or message that doesn't exist are kept as well.
    const size_t from = s.answer.size();
    if (message) {
        MessageText(s, LeadingInteger(rest));
    } else {
        if (areas)
            AreasMenu(s);
        else
            AreaMenu(s, LeadingInteger(rest));
        EndLine(s);
    }
    KeepAnswer(kRequestGopher, selector, s.answer.substr(from));
    return true;
}

}  // namespace

void AnswerGopher(RequestSession& s, const std::string& line) {
    // A client may send further fields after a tab; they are ignored. Without a tab the whole line
    // is the selector.
    const std::string selector = line.substr(0, line.find('\t'));
    std::string rest;
    if (KeptGopherAnswer(s, selector)) return;
    if (selector.empty() || selector == "/") {
        MainMenu(s);
    } else if (selector == "/pages") {
        PagesMenu(s);
    } else if (AfterPrefix(selector, "/page/", rest)) {
        PageText(s, ParsePageNumber(rest));
        return;
    } else if (selector == "/bulletins") {
        BulletinsMenu(s);
    } else if (AfterPrefix(selector, "/bulletin/", rest)) {
        BulletinText(s, rest);
        return;
    } else if (selector == "/files" || selector == "/files/") {
        FilesMenu(s, "");
    } else if (AfterPrefix(selector, "/files/", rest)) {
        FilesMenu(s, rest);
    } else if (AfterPrefix(selector, "/file/", rest)) {
        FileSend(s, rest);
        return;
    } else if (selector == "/who") {
        SendPlainTextAnswer(s, WhoIsOnText());
        return;
    } else if (selector == "/info") {
        SendPlainTextAnswer(s, SystemInfoText());
        return;
    } else {
        // The unknown selector is echoed, so its control characters are removed first; a tab or
        // line end in it would break the menu line. Type 3 marks an error, the remaining fields
        // are fillers, and the closing dot follows as for a menu.
        SendTextAnswer(s, "3There's nothing called " + StripControlChars(selector) +
                              " here.\t\terror.host\t1\n");
    }
    EndLine(s);
}

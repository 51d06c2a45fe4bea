// The teletext pages page and the FidoNet page of the panel.
#include <mutex>
#include <vector>

#include "authoring/feed_pages.h"
#include "authoring/feeds.h"
#include "core/database.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "fidonet/fido_calls.h"
#include "fidonet/fido_settings.h"
#include "fidonet/nodelist.h"
#include "fidonet/scan_out.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "teletext/editor_link.h"
#include "teletext/page.h"
#include "teletext/page_store.h"
#include "web/site_page.h"
#include "web/sysop/content_pages.h"
#include "web/sysop/panel_layout.h"

namespace {
constexpr size_t kFidoLogLines = 40;

// The row of a stored page, from its records in the store's index, appended to out.
void AppendPageRow(std::string& out, int64_t page, const StoredPageRecords& stored) {
    // The same text serves as the shown number and in the three links, so they agree.
    const std::string number = PageNumberText(static_cast<int>(page));
    out += "<tr><td>";
    out += number;
    out += "<td>";
    // A page with no subpages, or a null first one, leaves this cell empty. The cell tags are
    // written outside the test, so the columns still line up.
    if (const TeletextPage* first = stored.subpages.empty() ? nullptr : stored.subpages[0]) {
        AppendHtmlEscape(out, first->description);
        out += " <span style='color:#777'>";
        // A page number that belongs to a feed is marked as such instead of showing the file name
        // it was read from.
        if (FeedPageNumbers.contains(page))
            out += "(live feed)";
        else
            AppendHtmlEscape(out, PathFileName(first->sourceFile));
        out += "</span>";
    }
    out += "<td>";
    out += std::to_string(stored.records);
    out += "<td>";
    const int64_t level = stored.accessLevel;
    // Levels of 10 and below all read "everyone"; 20 reads "level 20+".
    if (level >= 11) {
        out += "level ";
        out += std::to_string(level);
        out += '+';
    } else {
        out += "everyone";
    }
    out += "<td><a href=/teletext?page=";
    out += number;
    out += ">view</a> &middot; <a href=/edit/";
    out += number;
    out += '>';
    out += kOnlineEditorName;
    out += "</a> &middot; <a href=/tti/";
    out += number;
    out += ">.tti</a></tr>";
}

std::string FeedRows() {
    std::string rows;
    // The lock is held for the whole walk, and the rows are copied into text, so nothing points
    // into the slots after it is released. The mutex is not recursive: a caller must not hold it
    // already.
    std::lock_guard<std::mutex> hold(FeedsLock);
    for (const FeedDefinition& feed : FeedSlots) {
        if (!feed.active) continue;
        // A lastFetched of 0 means no fetch yet and must not be formatted as a time.
        rows += "<tr><td>" + PageNumberText(static_cast<int>(feed.page)) + "<td>" +
                EscapeForHtml(feed.title) + " <span style='color:#777'>" +
                EscapeForHtml(UrlHost(feed.url)) + "</span><td>" + std::to_string(feed.minutes) +
                " min<td>" +
                (feed.lastFetched == 0 ? "not yet" : PanelIsoMinute(feed.lastFetched)) + "</tr>";
    }
    return rows;
}

// An echo list in its stored form (",A,B," or "*") as the sysop wrote it.
std::string EchoListText(const std::string& stored) {
    // For ",A,B," the first other character is at 1 and the last at 3, so substr(1, 3) gives
    // "A,B". "*" has no commas to lose and stays as it is. Text that is empty or only commas gives
    // "", and past that test the second search must find something.
    const size_t from = stored.find_first_not_of(',');
    if (from == std::string::npos) return "";
    return stored.substr(from, stored.find_last_not_of(',') - from + 1);
}

// When the link was last called, and whether that call failed (its reason is in the log).
std::string LastCallText(const FidoLink& link, int64_t now) {
    // 0 stands for never called. Otherwise both times are TickMs milliseconds, and the division
    // drops the part minute: 150000 ms gives 2.
    if (link.lastCallStart == 0) return "-";
    const std::string ago = MinutesText((now - link.lastCallStart) / 60000) + " ago";
    return link.lastCallFailed ? "failed " + ago : ago;
}

std::string LinkRows() {
    std::string rows;
    // One reading of the clock serves all the rows, so their ages can be compared with each other.
    const int64_t now = TickMs();
    for (const FidoLink& link : FidoLinks) {
        // A link without a host has no address to call, so the row says it calls here and leaves
        // out the port.
        rows += "<tr><td>" + EscapeForHtml(link.addressText) + "<td>" +
                (link.host.empty() ? std::string("it calls here")
                                   : EscapeForHtml(link.host) + ":" + std::to_string(link.port)) +
                "<td>" + EscapeForHtml(EchoListText(link.areas)) + "<td>" +
                EscapeForHtml(EchoListText(link.fileareas)) + "<td>" +
                std::to_string(CountOutboundFiles(link)) + " files<td>" + LastCallText(link, now) +
                "</tr>";
    }
    return rows;
}

std::string CrashMail() {
    // With no destinations the heading goes too, so SysopFidoPage can append the result without a
    // test.
    if (CrashDestinations.empty()) return "";
    std::string out =
        "<h2>Crash mail</h2><p>Netmail going straight to systems in the nodelist (again every 15 "
        "minutes while they don't answer; after a day, through the uplink).</p><table><tr><th>"
        "System<th>Host<th>Waiting<th>Calls</tr>";
    for (const FidoLink& d : CrashDestinations)
        out += "<tr><td>" + EscapeForHtml(d.addressText) + "<td>" + EscapeForHtml(d.host) + ":" +
               std::to_string(d.port) + "<td>" + std::to_string(CountOutboundFiles(d)) +
               " files<td>" + std::to_string(d.failedCalls) + "</tr>";
    return out + "</table>";
}

std::string HowSent(const SqlRow& r) {
    // The numbers are positions in the SELECT of NetmailRows: 5 via, 6 delivered, 7 sent. Changing
    // the column order there means changing them here. The tests run from the most final state
    // back: a delivery time wins over everything, and via is looked at only once sent is no longer
    // 0.
    if (r.Int(6) >= 1) return "delivered straight, " + PanelDayTime(r.Int(6));
    if (r.Int(7) == 0) return "waiting to be scanned";
    const std::string via = r.Text(5);
    // A via that starts with "routed" is shown as stored; any other text is taken as the system
    // being called.
    if (via.starts_with("routed")) return EscapeForHtml(via);
    return "crash: calling " + EscapeForHtml(via);
}

std::string NetmailRows() {
    std::string rows;
    // The highest ids come first and the table stops at 15 rows.
    for (const SqlRow& r :
         QueryRows("SELECT made, fromname, toname, toaddr, subject, via, delivered, sent FROM "
                   "netmail_out ORDER BY id DESC LIMIT 15"))
        rows += "<tr><td>" + PanelDayTime(r.Int(0)) + "<td>" + EscapeForHtml(r.Text(1)) + "<td>" +
                EscapeForHtml(r.Text(2) + " (" + r.Text(3) + ")") + "<td>" +
                EscapeForHtml(r.Text(4)) + "<td>" + HowSent(r) + "</tr>";
    // The filler row spans the five columns of the heading that SysopFidoPage writes.
    return rows.empty() ? "<tr><td colspan=5>None yet.</tr>" : rows;
}

std::string NodelistLine() {
    const int64_t count = NodelistCount();
    if (count == 0)
        return "<p>No nodelist (<code>nodelist</code> in <code>[fido]</code>): netmail goes "
               "through the links.</p>";
    // The first number counts the whole nodelist, the second only entries with a host.
    return "<p>" + std::to_string(count) + " systems, " +
           QueryText("SELECT COUNT(*) FROM nodelist WHERE host <> ''") + " on BinkP, from " +
           EscapeForHtml(PathFileName(PickNodelistFile())) + "." +
           (FidoSettings.crash == 1
                ? " Crash mail is on: netmail to one of those goes straight to it."
                : "") +
           "</p>";
}

std::string FidoLogLines() {
    std::vector<std::string> lines;
    ReadTextLines(BoardSettings.data_dir + "orvik.log", lines);
    // These point into lines, which must not change from here on: adding to it could move the
    // strings and leave the pointers dangling.
    std::vector<const std::string*> fido;
    for (const std::string& line : lines)
        if (line.find(" fido: ") != std::string::npos) fido.push_back(&line);
    // The cut comes after the filter, so these are the last 40 FidoNet lines, not those among the
    // last 40 of the log. With 100 matches it starts at index 60; with 12 it starts at 0, where
    // the bare unsigned subtraction would wrap to a huge number.
    const size_t from = fido.size() > kFidoLogLines ? fido.size() - kFidoLogLines : 0;
    std::string out;
    for (size_t i = from; i < fido.size(); ++i) out += EscapeForHtml(*fido[i]) + "\n";
    return out;
}
}  // namespace

std::string SysopTeletextPage(const WebSession& session, const std::string& ok) {
    std::string out = SysopOkLine(ok);
    out +=
        "<h2>Upload a page</h2><p>A <code>.tti</code> file (from wxTED, vbit2, or "
        "<code>/tti/NNN</code> here). It's saved as <code>P</code> and its page number, "
        "replacing any page there.</p>";
    out +=
        "<p><input type=file id=tf accept=.tti> <button id=tb>Upload</button> <span "
        "id=tr></span></p>";
    // The second id is empty because this box has no name field; the name sent is that of the
    // chosen file. The address closes the script's quote so that the expression is evaluated in
    // the browser.
    out += UploadBoxScript(
        "tf", "", "tb", "tr",
        "/sysop/upload?f=" + session.formToken + "&name='+encodeURIComponent(f.files[0].name)",
        1500);
    out +=
        "<h2>The pages</h2><table><tr><th>Page<th>Description<th>Subpages<th>Who sees "
        "it<th></tr>";
    std::vector<int64_t> pages;
    VisiblePageNumbers(pages, 100, false);
    // One walk of the store for all the rows, not three per row.
    const PageStoreIndex index = IndexPageStore();
    // An estimate of 260 bytes a row saves repeated growth: 200 pages reserve 52,000 more. Longer
    // rows still fit, as the string grows when it must.
    out.reserve(out.size() + pages.size() * 260);
    for (int64_t page : pages) {
        // Live pages are named in the paragraph below instead of having rows, and a number the
        // index lacks has no records to show.
        const auto stored = index.find(page);
        if (!IsLivePage(page) && stored != index.end()) AppendPageRow(out, page, stored->second);
    }
    out +=
        "</table><p>Live pages, made from the BBS: 102 directory, 150 news, 151 latest messages, "
        "160 the wall, 170 who's online, 171 last callers, 180 polls, 185 what's on, 190 "
        "statistics, 199 the clock, 888 subtitles.</p>";
    // Built before its heading, because an empty result means no active feed and the whole section
    // is left out.
    const std::string feeds = FeedRows();
    if (!feeds.empty())
        out += "<h2>Live feeds</h2><table><tr><th>Page<th>Feed<th>Every<th>Last fetched</tr>" +
               feeds + "</table>";
    return out;
}

std::string SysopFidoPage(const WebSession& session, const std::string& ok) {
    std::string out = SysopOkLine(ok);
    out += "<p>This system is <b>" + EscapeForHtml(FidoSettings.address) + "</b>";
    if (!FidoSettings.domain.empty()) out += " (" + EscapeForHtml(FidoSettings.domain) + ")";
    out += ", answering BinkP calls on port " + std::to_string(FidoSettings.binkp_port) + ".</p>";
    out += "<table><tr><th>Link<th>Calls<th>Echoes<th>File echoes<th>Waiting<th>Last call</tr>" +
           LinkRows();
    // This closes the table opened before LinkRows, which returns bare rows. The form carries the
    // session's token with its post.
    out += "</table><form method=post action=/sysop/poll>" + SysopFormTokenInput(session) +
           "<p><button>Send new mail and call the links now</button></p></form>";
    out += CrashMail();
    out += "<h2>Netmail sent</h2><table><tr><th>When<th>From<th>To<th>Subject<th>How</tr>" +
           NetmailRows() + "</table>";
    out += "<h2>Nodelist</h2>" + NodelistLine();
    // FidoLogLines has already escaped each line, and the pre element keeps its line breaks.
    out += "<h2>Lately</h2><pre style='white-space:pre-wrap'>" + FidoLogLines() + "</pre>";
    return out;
}

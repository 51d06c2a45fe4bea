// The /orvlink page (see orvlink_page.h). Everything in a row is what another board announced:
// escaped, and its links quoted.
#include "web/orvlink_page.h"

#include <algorithm>
#include <vector>

#include "core/settings.h"
#include "federation/board_network.h"
#include "federation/orvlink_events.h"
#include "web/site_page.h"

namespace {
// The cell is opened and closed whatever the board announced, so the row keeps its eight columns
// even with no link in it.
std::string CallItCell(const HeardBoard& b) {
    std::string cell = "<td>";
    // An empty host gives nothing to call, and "localhost" would lead visitors to their own
    // machine. A port of 0 leaves out its link, each port on its own.
    if (!b.host.empty() && b.host != "localhost") {
        const std::string host = EscapeForHtml(b.host);
        if (b.telnetPort != 0)
            cell += "<a href=\"telnet://" + host + ":" + std::to_string(b.telnetPort) +
                    "\">telnet</a> ";
        if (b.webPort != 0)
            cell += "<a href=\"http://" + host + ":" + std::to_string(b.webPort) + "/\">web</a>";
    }
    return cell + "</td>";
}
}  // namespace

std::string BuildOrvlinkPage() {
    const std::string name = EscapeForHtml(BoardSettings.name);
    std::string out =
        SitePageHead("The Orvlink: " + BoardSettings.name) + "<main><h1>The Orvlink</h1>";
    if (!BoardNetworkOn)
        return out + "<p>" + name + " isn't linked to other BBSes.</p></main>" + SitePageFoot();
    out += "<p>BBSes running Orvik, linked live with " + name +
           ": the teleconference is shared, callers can play each other's games, and files go "
           "between them.</p><table><tr><th>BBS</th><th>Sysop</th><th>Where</th><th>On "
           "now</th><th>Members</th><th>Calls</th><th>Files</th><th>Call it</th></tr>";
    std::vector<std::string> heard;
    ListHeardBoards(heard);
    for (const std::string& board : heard) {
        // The list holds names only; the details are looked up here, and a name without an entry
        // is skipped.
        const auto it = HeardBoards.find(board);
        if (it == HeardBoards.end()) continue;
        const HeardBoard& b = it->second;
        // The files cell counts the line ends in the board's list, so two ended lines make 2; text
        // after the last line end isn't counted.
        out += "<tr><td>" + EscapeForHtml(board) + "</td><td>" + EscapeForHtml(b.sysop) +
               "</td><td>" + EscapeForHtml(b.location) + "</td><td>" + std::to_string(b.online) +
               "</td><td>" + std::to_string(b.users) + "</td><td>" + std::to_string(b.calls) +
               "</td><td>" + std::to_string(std::count(b.files.begin(), b.files.end(), '\n')) +
               "</td>" + CallItCell(b) + "</tr>";
    }
    // The one cell spans the eight columns of the heading, so a column added there changes this
    // number too.
    if (heard.empty()) out += "<tr><td colspan=8>Nobody's said hello yet.</td></tr>";
    return out + "</table></main>" + SitePageFoot();
}

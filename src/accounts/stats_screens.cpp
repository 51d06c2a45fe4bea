// Your stats and System information.
#include "accounts/stats_screens.h"

#include <cstdio>
#include <string>

#include "accounts/badges.h"
#include "core/database.h"
#include "core/settings.h"
#include "core/text.h"
#include "messages/message_base.h"
#include "platform/clock.h"
#include "teletext/page_store.h"
#include "terminal/listeners.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {

// Prints two read-only screens, one from the caller's users row and one from the board's settings
// and live counts. Each builds its lines from top to bottom, with numbers and dates turned to text
// by the small helpers here, and finishes by handing over to PressAKey with the main menu as the
// next state. Nothing is written to the database by the statements here.
std::string Number(int64_t n) {
    return std::to_string(n);
}

// Day first, zero-padded to a fixed width: 5 March 2024 reads 05/03/2024.
std::string DateText(int64_t localSeconds) {
    LocalTime t = SplitLocalSeconds(localSeconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.day, t.month, t.year);
    return buf;
}
}  // namespace

void ShowYourStats(Node& node) {
    ShowTitleBar(node, "Your stats");
    UserRow user;
    // User number 0 is a guest, and the test comes first so that no row is looked up for one. A
    // row that can't be loaded ends the same way, which keeps the unfilled UserRow off the screen.
    if (node.userId == 0 || !LoadUserRow(node.userId, user)) {
        PrintLine(node, "|07Guests have no stats. Type NEW at login to join.");
        PressAKey(node, kStateMainMenu);
        return;
    }
    // Whole minutes of this call, rounded down: 150000 ms gives 2. A loginMs of 0 means no log-on
    // time is set and counts as no minutes, rather than as the whole tick count.
    const int64_t sinceLogin = node.loginMs ? (TickMs() - node.loginMs) / 60000 : 0;
    PrintLine(node, "|07Handle      |15" + WrittenText(user.handle));
    PrintLine(node, "|07Location    |15" + WrittenText(user.location));
    PrintLine(node, "|07Level       |15" + Number(user.level));
    PrintLine(node, "|07Joined      |15" + DateText(user.created));
    PrintLine(node, "|07Calls       |15" + Number(user.calls));
    PrintLine(node, "|07Posts       |15" + Number(user.posts));
    PrintLine(node, "|07Uploads     |15" + Number(user.uploads) + "|07   Downloads |15" +
                        Number(user.downloads));
    // Time used is the stored figure plus the minutes of the call in progress, so it grows between
    // two visits to the screen. Time left comes from the TIMELEFT macro, not from a subtraction
    // here.
    PrintLine(node, "|07Time today  |15" + MinutesText(user.timeused + sinceLogin) +
                        "|07 used, |15" + ExpandMacro(node, "TIMELEFT") + "|07 left");
    PrintLine(node, "|07Oneliners   |15" +
                        QueryCountText("SELECT COUNT(*) FROM oneliners WHERE user = :u",
                                       {{":u", node.userId}}));
    ShowBadgesBlock(node, node.userId);
    PressAKey(node, kStateMainMenu);
}

void ShowSystemInfo(Node& node) {
    const BoardSettingsData& s = BoardSettings;
    ShowTitleBar(node, "System information");
    ShowDisplayFile(node, "sysinfo", "");
    PrintLine(node, "|07System      |15" + s.name);
    PrintLine(node, "|07Sysop       |15" + s.sysop);
    PrintLine(node, "|07Location    |15" + s.location);
    PrintLine(node, std::string("|07Software    |15Orvik ") + kSoftwareVersion +
                        "|07, written in |09" + kSoftwareLanguage);
    PrintLine(node, std::string("|07            |11") + kSoftwareHomePage);
    PrintLine(node, "|07Nodes       |15" + Number(CountActiveNodes()) + "|07 in use of |15" +
                        Number(s.max_nodes));
    PrintLine(node, "|07Users       |15" + QueryCountText("SELECT COUNT(*) FROM users"));
    PrintLine(node, "|07Calls       |15" + StatValue("calls", "0"));
    PrintLine(node, "|07Messages    |15" + MessageTotalText());
    PrintLine(node, "|07Pages       |15" + Number(TeletextPageCount()) + "|07 teletext pages");
    SendNewLine(node);
    PrintLine(node, "|07Ways in:");
    const std::string& h = s.hostname;
    // A port of 0 leaves its line out, so the list holds just the ways in that have a port set.
    // Labels are padded to 10 characters to line the addresses up.
    auto port = [&](int64_t p, const std::string& label, const std::string& text) {
        if (p != 0) PrintLine(node, "|08  " + label + "|15" + text);
    };
    port(s.telnet_port, "telnet    ", h + " " + Number(s.telnet_port));
    port(s.raw_port, "raw TCP   ", h + " " + Number(s.raw_port));
    port(s.viewdata_port, "viewdata  ", h + " " + Number(s.viewdata_port));
    port(s.minitel_port, "Minitel   ", h + " " + Number(s.minitel_port));
    port(s.ssh_port, "ssh       ", "ssh -p " + Number(s.ssh_port) + " " + h);
    port(s.rlogin_port, "rlogin    ", h + " " + Number(s.rlogin_port));
    port(s.gopher_port, "gopher    ", "gopher://" + h + ":" + Number(s.gopher_port) + "/");
    port(s.finger_port, "finger    ", h + " " + Number(s.finger_port));
    port(s.http_port, "web       ", "http://" + h + ":" + Number(s.http_port) + "/");
    // The TLS pair depends on whether TLS is listening, not on a port number, so it goes round the
    // helper above; its labels are padded by hand to the same 10 columns.
    if (TlsListening) {
        PrintLine(node, "|08  telnets   |15" + h + " " + Number(s.telnets_port));
        PrintLine(node, "|08  https     |15https://" + h + ":" + Number(s.https_port) + "/");
    }
    PressAKey(node, kStateMainMenu);
}

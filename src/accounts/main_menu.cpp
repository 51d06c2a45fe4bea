// The main menu and log off.
#include "accounts/main_menu.h"

#include <algorithm>
#include <array>

#include "accounts/columns.h"
#include "accounts/lists.h"
#include "accounts/stats_screens.h"
#include "core/database.h"
#include "core/database_stamp.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "federation/board_network.h"
#include "files/gateway.h"
#include "messages/mail.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/rip.h"

namespace {
constexpr int64_t kItemWidth = 36;
// The items T to Z fill the eleven rows of two; the rest follow.
constexpr size_t kFixedItems = 22;
const char* const kMenuPrompt = "|08[|07@TIMELEFT@|08] |14Main |08» |15";

const MenuItem kFixed[kFixedItems] = {
    {"T", "Teletext & videotex"},
    {"M", "Message areas"},
    {"N", "New message scan"},
    {"E", "Private mail"},
    {"C", "Chat (teleconference)"},
    {"P", "Page another node"},
    {"O", "Oneliners wall"},
    {"V", "Voting booth"},
    {"B", "Bulletins"},
    {"F", "File areas"},
    {"D", "Doors & games"},
    {"W", "Who's online"},
    {"L", "Last callers"},
    {"U", "User list"},
    {"S", "Your settings"},
    {"Y", "Your stats"},
    {"I", "System information"},
    {"R", "Offline mail (QWK)"},
    {"A", "What's on (calendar)"},
    {"K", "Draw ANSI art"},
    {"X", "Search everything"},
    {"Z", "Following"},
};

std::string WithCount(const std::string& label, int64_t n) {
    return n > 0 ? label + " (" + std::to_string(n) + " new)" : label;
}

void MenuPrompt(Node& node) {
    ShowPrompt(node, kMenuPrompt, kStateMainMenu);
}

void ViewTeletext(Node& node) {
    SetViewerReturn(node, kStateMainMenu);
    GoToState(node, kStateTeletext);
}
void WholeMenu(Node& node) {
    node.vars["menu"] = "1";
    GoToState(node, kStateMainMenu);
}
void Orvlink(Node& node) {
    if (BoardNetworkOn) GoToState(node, kStateOrvlink);
}
void SysopMenu(Node& node) {
    if (node.level >= kLevelCoSysop) GoToState(node, kStateSysopMenu);
}

// A key goes either to a state or to an action of its own.
struct KeyRoute {
    const char* key;
    int64_t state;
    void (*action)(Node&);
};
const KeyRoute kRoutes[] = {
    {"T", 0, ViewTeletext},
    {"M", kStateAreas, nullptr},
    {"N", kStateNewScan, nullptr},
    {"E", kStateMail, nullptr},
    {"C", kStateTeleconference, nullptr},
    {"P", kStatePageNode, nullptr},
    {"O", kStateOneliners, nullptr},
    {"V", kStatePolls, nullptr},
    {"B", kStateBulletins, nullptr},
    {"F", kStateFiles, nullptr},
    {"D", kStateDoors, nullptr},
    {"W", 0, ShowWhosOnline},
    {"L", 0, ShowLastCallers},
    {"U", 0, ShowUserList},
    {"S", kStateSettings, nullptr},
    {"Y", 0, ShowYourStats},
    {"I", 0, ShowSystemInfo},
    {"R", kStateQwk, nullptr},
    {"A", kStateEvents, nullptr},
    {"J", kStateOtherBoards, nullptr},
    {"@", 0, Orvlink},
    {"K", kStateAnsiArt, nullptr},
    {"X", kStateSearchStart, nullptr},
    {"Z", kStateFollowing, nullptr},
    {"G", kStateLogOff, nullptr},
    {"Q", kStateLogOff, nullptr},
    {"?", 0, WholeMenu},
    {"ENTER", 0, WholeMenu},
    {"H", 0, WholeMenu},
    {"!", 0, SysopMenu},
};

void DrawBuiltInMenu(Node& node, int64_t unread, int64_t alerts) {
    SendNewLine(node);
    const std::vector<MenuItem> items = MainMenuItems(node, false, unread, alerts);
    for (size_t i = 0; i < items.size(); ++i) {
        PrintMenuItem(node, items[i].key, items[i].label, kItemWidth);
        // Rows of two; the last row may hold one.
        const bool rowEnd = (i < kFixedItems) ? (i % 2 == 1) : ((i - kFixedItems) % 2 == 1);
        if (rowEnd || i + 1 == items.size()) SendNewLine(node);
    }
}
// The counts a node's menu shows, kept while no row of the database has changed since they were
// read, here or by another program (a mail sent or read, an alert made or seen all write one), so
// a redraw asks nothing.
struct KeptCounts {
    DatabaseStamp stamp;
    int64_t user = -1, unread = 0, alerts = 0;
};
KeptCounts Counts[kNodeSlots];

// What shapes a render kept for a node: its terminal's settings and colours, then the values
// the render shows. Compared whole, with the terminal type and the board's name.
struct Shape {
    std::array<int64_t, 24> values{};
    size_t count = 0;
    void Add(int64_t v) { values[count++] = v; }
    bool operator==(const Shape&) const = default;
};

Shape TerminalShape(const Node& node) {
    Shape s;
    for (int64_t v : {node.number, node.cols, node.rows, node.charset, node.ansi, node.family,
                      node.colourOn, node.colourMode, node.colourCap, node.coloursPref, node.fg,
                      node.bg, node.theme, node.plain, node.level, node.connKind})
        s.Add(v);
    return s;
}

// A part of the menu's screen as the bytes it put into the node's buffer, with what shaped it
// and the colours the render left.
struct KeptRender {
    bool valid = false;
    Shape shape;
    std::string termType, name, bytes;
    int64_t fg = 7, bg = 0;

    bool Matches(const Node& node, const Shape& s) const {
        return valid && shape == s && termType == node.termType && name == BoardSettings.name;
    }
    // Takes what went into the buffer since `before` (nothing is kept when a display file or
    // the console's watch copy took part of it).
    void Keep(const Node& node, const Shape& s, int64_t before, bool keepable) {
        valid = keepable;
        shape = s;
        termType = node.termType;
        name = BoardSettings.name;
        bytes = OutputSince(node, before);
        fg = node.fg;
        bg = node.bg;
    }
    void Send(Node& node) const {
        PushKeptOutput(node, bytes);
        node.fg = fg;
        node.bg = bg;
    }
};
// The title bar, items and hint; and the prompt with the attribute reset before it.
KeptRender Menus[kNodeSlots];
KeptRender Prompts[kNodeSlots];

size_t Slot(const Node& node) {
    return static_cast<size_t>(node.number >= 0 && node.number < kNodeSlots ? node.number : 0);
}

void MenuCounts(const Node& node, int64_t& unread, int64_t& alerts) {
    KeptCounts& k = Counts[Slot(node)];
    if (!(k.stamp == DatabaseStampNow()) || k.user != node.userId) {
        k.unread = CountUnreadMail(node.userId);
        k.alerts = node.userId == 0 ? 0 : CountUnseenAlerts(node.userId);
        k.stamp = DatabaseStampNow();  // the counting wrote nothing, but be sure
        k.user = node.userId;
    }
    unread = k.unread;
    alerts = k.alerts;
}

// The title bar, the built-in menu and the hint under it: drawn once and then sent again as the
// same bytes until something that shapes them changes. A menu file is drawn as always.
void DrawMainMenuBody(Node& node) {
    static const char* const kHint = "|08 ? on most screens shows what its keys do.";
    if (HasDisplayFile(node, "main") || !CanKeepOutput(node)) {
        ShowTitleBar(node, "Main menu");
        if (!ShowDisplayFile(node, "main", "")) {
            int64_t unread = 0, alerts = 0;
            MenuCounts(node, unread, alerts);
            DrawBuiltInMenu(node, unread, alerts);
        }
        PrintLine(node, kHint);
        return;
    }
    int64_t unread = 0, alerts = 0;
    MenuCounts(node, unread, alerts);
    Shape shape = TerminalShape(node);
    for (int64_t v : {unread, alerts, int64_t{GatewayBoardsListed()}, int64_t{BoardNetworkOn}})
        shape.Add(v);
    KeptRender& kept = Menus[Slot(node)];
    if (kept.Matches(node, shape)) {
        node.vars.erase("ripFrame");  // as the title bar does
        kept.Send(node);
        return;
    }
    const int64_t before = PendingOutput(node);
    ShowTitleBar(node, "Main menu");
    DrawBuiltInMenu(node, unread, alerts);
    PrintLine(node, kHint);
    kept.Keep(node, shape, before, CanKeepOutput(node));
}

// The attribute reset and the prompt, kept like the menu; the minutes left are part of it.
void ResetAndPrompt(Node& node) {
    if (!CanKeepOutput(node)) {
        ResetAttributes(node);
        MenuPrompt(node);
        return;
    }
    Shape shape = TerminalShape(node);
    shape.Add(MinutesLeft(node));
    KeptRender& kept = Prompts[Slot(node)];
    if (kept.Matches(node, shape)) {
        kept.Send(node);
        ShowRenderedPrompt(node, kMenuPrompt, kStateMainMenu);
        return;
    }
    const int64_t before = PendingOutput(node);
    ResetAttributes(node);
    MenuPrompt(node);
    kept.Keep(node, shape, before, CanKeepOutput(node));
}
}  // namespace

void ForgetKeptMainMenus() {
    for (KeptRender& m : Menus) m = KeptRender{};
    for (KeptRender& p : Prompts) p = KeptRender{};
    for (KeptCounts& c : Counts) c = KeptCounts{};
}

std::vector<MenuItem> MainMenuItems(const Node& node, bool ripForm, int64_t unreadMail,
                                    int64_t unseenAlerts) {
    std::vector<MenuItem> items(std::begin(kFixed), std::end(kFixed));
    items[3].label = WithCount(items[3].label, unreadMail);
    if (!ripForm) items[21].label = WithCount(items[21].label, unseenAlerts);
    items.push_back({"G", "Goodbye (log off)"});
    if (GatewayBoardsListed()) items.push_back({"J", "Jump to another BBS"});
    if (BoardNetworkOn && !ripForm) items.push_back({"@", "The Orvlink (linked BBSes)"});
    if (node.level >= kLevelCoSysop) items.push_back({"!", "Sysop menu"});
    return items;
}

void ShowMainMenu(Node& node) {
    if (!node.expert || Var(node, "menu") == "1") {
        node.vars.erase("menu");
        if (!Var(node, "rip").empty()) {
            // The RIPscrip screen leaves no room for the queued notices.
            DrawRipMainMenu(node, CountUnreadMail(node.userId));
            MenuPrompt(node);
            return;
        }
        DrawMainMenuBody(node);
    }
    ShowQueuedNotices(node);
    ResetAndPrompt(node);
}

void HandleMainMenuKey(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    for (const KeyRoute& route : kRoutes) {
        if (k != route.key) continue;
        if (route.action)
            route.action(node);
        else
            GoToState(node, route.state);
        return;
    }
}

void DrawRipMainMenu(Node& node, int64_t unreadMail) {
    static const int64_t kStripes[7] = {12, 4, 14, 10, 11, 9, 13};
    BeginRipCommands(node);
    QueueRipCommand(node, "*");
    for (int64_t i = 0; i < 7; ++i) DrawRipBar(node, 0, 2 * i, 639, 2 * i + 1, kStripes[i]);
    DrawRipBar(node, 0, 14, 639, 38, 1);
    DrawRipBar(node, 0, 39, 639, 39, 9);
    const std::string name = FirstChars(BoardSettings.name, 26);
    DrawRipText(node, 18, 20, 0, name, 2);
    DrawRipText(node, 16, 18, 15, name, 2);
    DrawRipText(node, 440, 23, 14, "Main menu: click or type", 1);
    const std::vector<MenuItem> items = MainMenuItems(node, true, unreadMail, 0);
    for (size_t i = 0; i < items.size(); ++i) {
        const int64_t n = static_cast<int64_t>(i);
        DrawRipButton(node, 16 + 312 * (n % 2), 46 + 21 * (n / 2), items[i].key, items[i].label);
    }
    QueueRipCommand(node, "w000N270O12");
    FlushRipCommands(node);
    node.vars["ripWin"] = "1";
}

void PrintMenuItem(Node& node, const std::string& key, const std::string& label, int64_t width) {
    width = std::min(width, (node.cols - 2) / 2);
    RenderPipeText(
        node, " |08[|15" + key + "|08] |07" + LeftAligned(label, std::max<int64_t>(0, width - 5)));
}

void SetViewerReturn(Node& node, int64_t state) {
    node.viewerReturn = state;
}

void ShowLogOffQuestion(Node& node) {
    SendNewLine(node);
    ShowPrompt(node, "|14Log off now? |08[|15Y|08/|15n|08] |15", kStateLogOff);
}

void HandleLogOffAnswer(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    if (k == "Y" || k == "ENTER")
        LogOff(node);
    else
        GoToState(node, kStateMainMenu);
}

void LogOff(Node& node) {
    const std::string goodbye = std::string("|CL|11Thanks for calling |15@BBS@|11, @USER@!\n") +
                                "|07You were on for a while; come back soon.\n\n" +
                                "|08Orvik @VERSION@ - written in " + kSoftwareLanguage + " - |09" +
                                kSoftwareHomePage;
    ClearScreen(node);
    if (!ShowDisplayFile(node, "logoff", "")) RenderPipeText(node, goodbye);
    ResetAttributes(node);
    SendNewLine(node);
    // A call ended by the caller (an SSH shell then exits with status 0).
    node.vars["loggedOff"] = "1";
    HangUp(node);
}

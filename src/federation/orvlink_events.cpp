// The network events of orvlink_events.h: building "who" and "info", and what a board does
// with the "who", "info", "chat" and "tell" of others. Every text another board sent is made
// safe for a terminal (SafeWrittenText) where it is shown; the names in it (speakers, who-list
// entries, a board's sysop, place and host) are also cleaned where they arrive (CleanLinkName).
#include "federation/orvlink_events.h"

#include <algorithm>

#include "accounts/lists.h"
#include "core/database.h"
#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "federation/board_network.h"
#include "federation/link_names.h"
#include "federation/orvlink.h"
#include "federation/orvlink_files.h"
#include "federation/visits.h"
#include "games/boardgames/net_board_game.h"
#include "games/boardgames/net_players.h"
#include "messages/mail.h"
#include "messages/notices.h"
#include "messages/safe_text.h"
#include "messages/teleconference.h"
#include "platform/clock.h"

// Builds the board's own "who" and "info" events and takes in those of other boards. The pump
// functions pace the sending by last-sent ticks, which NoteLinkUp sets back to -1 so that a newly
// linked board hears both on the next pass. Received events enter through DispatchLinkEvent, which
// stores who lists and board details with their arrival ticks or passes the event to its receiver.
// The lists and numbers of heard boards are then drawn from HeardBoards, leaving out those not
// heard lately.
std::map<std::string, HeardBoard> HeardBoards;
// The games a visitor may play here, in the order the network lists them.
const char* const kVisitGameLetters = "RBWTKH";

namespace {

// An unchanged list is repeated too, because LinkedBoardNames drops a board whose list is 180
// seconds old. Sent each minute, it can miss a time or so without the board vanishing.
constexpr int64_t kWhoForcedMs = 60000;
constexpr int64_t kWhoLookMs = 5000;
constexpr int64_t kInfoEveryMs = 600000;
constexpr int64_t kInfoOnChangeMs = 60000;
// Three times the regular info interval, so a board stays listed when a single info is missed.
constexpr int64_t kHeardFreshMs = 1800000;

std::string WhoLastText;
int64_t WhoLastSentMs = -1;  // -1: due at once
int64_t WhoLastLookMs = 0;
int64_t InfoLastSentMs = -1;
int64_t InfoNodes = 0;

std::string WhoText() {
    std::string on;
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        const Node& n = Nodes[i];
        if (!n.inUse || n.userId == 0 || n.hangingUp) continue;
        on += n.handle + "|" + NodeActivityText(i) + "\n";
    }
    return on;
}

// A who list's entries (handle "|" doing, one a line) cleaned as names, the line ends kept.
std::string CleanWhoText(const std::string& on) {
    // Split before cleaning, since the cleaning strips control characters and would take the line
    // ends along, running all entries together.
    const std::vector<std::string> entries = SplitLines(on);
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) out += (i ? "\n" : "") + CleanLinkName(entries[i]);
    return out;
}

void ReceiveChat(const std::string& origin, const LinkMessage& e) {
    const std::string room = LowerAscii(FirstChars(e.Text("room"), 20));
    // Cleaned before it is cut, so the 30 characters are not spent on escape sequences and the cut
    // can't fall inside one. The origin is added afterwards and stays whole: a 35-character name
    // from "North" becomes its first 30 characters and "@North".
    const std::string speaker = FirstChars(CleanLinkName(e.Text("from")), 30) + "@" + origin;
    const std::string text = StripControlChars(FirstChars(e.Text("text"), 400));
    // The commas make the match cover a whole name: "lob" is not found in ",lobby,".
    if (OrvlinkSettings.rooms.find("," + room + ",") == std::string::npos) return;
    const bool action = e.Text("me") == "1";
    const std::string shown = SafeWrittenText(speaker);
    SendToRoom(room,
               action ? "|13* " + shown + " " + SafeWrittenText(text)
                      : "|11<" + shown + "> |07" + SafeWrittenText(text),
               0);
    std::string nick = speaker;
    // An IRC nick can't hold a space, so "Ann Lee@North" is passed on as "Ann_Lee@North". The text
    // goes there without the pipe colours that the room line has.
    std::replace(nick.begin(), nick.end(), ' ', '_');
    SendRoomLineToIrc(room, nick, text, action);
    if (room == "lobby") RememberLobbyLine(speaker, text);
}

void ReceiveTell(const std::string& origin, const LinkMessage& e) {
    const std::string to = e.Text("to");
    const size_t at = to.find('@');
    // "Bob@North" gives "north". Without "@" the whole text is taken as the board's name.
    // DeliverTell cuts at the same first "@" to get the handle.
    const std::string board = LowerAscii(at == std::string::npos ? to : to.substr(at + 1));
    if (board != LowerAscii(OrvlinkSettings.name)) return;
    DeliverTell(FirstChars(CleanLinkName(e.Text("from")), 30) + "@" + origin, to,
                FirstChars(e.Text("text"), 400));
}

}  // namespace

void SendWhoList(bool forced) {
    if (!OrvlinkSettings.on) return;
    const std::string on = WhoText();
    if (!forced && on == WhoLastText) return;
    // Kept at each send, forced or not, so the next comparison is with what was last sent rather
    // than last looked at.
    WhoLastText = on;
    BroadcastLinkEvent("who", JsonTextMember("on", on));
    WhoLastSentMs = TickMs();
}

void PumpWhoList() {
    const int64_t now = TickMs();
    // A forced send leaves WhoLastLookMs alone, so the look for changes keeps its own 5-second
    // rhythm.
    if (WhoLastSentMs < 0 || now - WhoLastSentMs > kWhoForcedMs) {
        SendWhoList(true);
    } else if (now - WhoLastLookMs > kWhoLookMs) {
        WhoLastLookMs = now;
        SendWhoList(false);
    }
}

int64_t WhoListNextLookMs() {
    // The extra millisecond matches the strict comparison in PumpWhoList: after a look at 10000
    // the next is due at 15001, as at 15000 the pump would wake and do nothing.
    return WhoLastSentMs < 0 ? TickMs() : WhoLastLookMs + kWhoLookMs + 1;
}

void NoteLinkUp() {
    WhoLastSentMs = -1;
    InfoLastSentMs = -1;
}

void SendBoardInfo() {
    if (!OrvlinkSettings.on) return;
    const auto& b = BoardSettings;
    const int64_t users = QueryInt("SELECT COUNT(*) FROM users WHERE net = 0");
    BroadcastLinkEvent(
        "info", JsonTextMember("sysop", b.sysop) + "," + JsonTextMember("location", b.location) +
                    "," + JsonTextMember("host", b.hostname) + "," +
                    JsonNumberMember("telnet", b.telnet_port) + "," +
                    JsonNumberMember("web", b.http_port) + "," + JsonNumberMember("users", users) +
                    "," + JsonNumberMember("calls", LeadingInteger(StatValue("calls", "0"))) + "," +
                    JsonNumberMember("online", CountActiveNodes()) + "," +
                    JsonTextMember("version", kSoftwareVersion) + "," +
                    JsonTextMember("games", kVisitGameLetters) + "," +
                    JsonTextMember("files", SharedFileListText()));
    InfoLastSentMs = TickMs();
}

void PumpLinkInfoAndFiles() {
    if (!OrvlinkSettings.on) return;
    const int64_t now = TickMs();
    const int64_t online = CountActiveNodes();
    // Sent at once after a link comes up, every 10 minutes, and on a changed node count once a
    // minute has passed. InfoNodes moves only when info is sent, so a change from 3 to 4 after 20
    // seconds is still seen at 60; if the count is back at 3 by then, nothing goes out.
    if (InfoLastSentMs < 0 || now - InfoLastSentMs > kInfoEveryMs ||
        (online != InfoNodes && now - InfoLastSentMs > kInfoOnChangeMs)) {
        InfoNodes = online;
        SendBoardInfo();
    }
    CheckVisits();
    if (!FileSendQueue.empty()) SendFileChunks();
}

void RecordBoardInfo(const std::string& origin, const LinkMessage& e) {
    // Creates the entry when the board is new; otherwise each field is overwritten, and one absent
    // from the event does not keep its former value.
    HeardBoard& h = HeardBoards[origin];
    h.sysop = FirstChars(CleanLinkName(e.Text("sysop")), 30);
    h.location = FirstChars(CleanLinkName(e.Text("location")), 40);
    h.host = FirstChars(CleanLinkName(e.Text("host")), 80);
    h.telnetPort = e.Int("telnet");
    h.webPort = e.Int("web");
    h.users = e.Int("users");
    h.calls = e.Int("calls");
    h.online = e.Int("online");
    h.version = FirstChars(e.Text("version"), 20);
    h.games = FirstChars(e.Text("games"), 12);
    h.files = FirstChars(e.Text("files"), 16000);
    // The tick is this board's own, so freshness doesn't depend on the sender's clock.
    h.heardMs = TickMs();
}

void DispatchLinkEvent(const std::string& kind, const std::string& origin, const LinkMessage& e) {
    if (kind == "who") {
        // Replaces the board's former list as a whole. The cut at 4000 characters may shorten the
        // last entry.
        LinkedWhoLists[origin] = {CleanWhoText(FirstChars(e.Text("on"), 4000)), TickMs()};
    } else if (kind == "info") {
        RecordBoardInfo(origin, e);
    } else if (kind == "chat") {
        ReceiveChat(origin, e);
    } else if (kind == "tell") {
        ReceiveTell(origin, e);
    } else if (kind == "freq") {
        ReceiveFileRequest(origin, e);
    } else if (kind == "fdata") {
        ReceiveFileChunk(origin, e);
    } else if (kind == "bgame") {
        ReceiveNetBoardGame(origin, e);
    }
}

void DeliverTell(const std::string& sender, const std::string& to, const std::string& text) {
    // Without "@" find gives npos, and substr then returns the whole text as the handle.
    const std::string handle = to.substr(0, to.find('@'));
    const int64_t user = UserIdByHandle(handle);
    // An unknown handle or a network user gets neither a notice nor mail.
    if (user == 0 || IsNetUser(user)) return;
    bool told = false;
    // Someone on several nodes is told on each of them; mail is sent only when no node took the
    // notice.
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        Node& n = Nodes[i];
        if (!n.inUse || n.userId != user || n.hangingUp) continue;
        NotifyNode(n, "|13** " + SafeWrittenText(sender) + " says: |15" +
                          SafeWrittenText(StripControlChars(text)) + " |13**");
        told = true;
    }
    if (told) return;
    DeliverMail(0, sender, user, "A word from " + sender,
                text + "\n\n(sent with /tell, on Orvlink, while you were away)", "");
}

void ListHeardBoards(std::vector<std::string>& list) {
    list.clear();
    const int64_t now = TickMs();
    for (const auto& [name, board] : HeardBoards)
        if (now - board.heardMs < kHeardFreshMs) list.push_back(name);
    // The map orders names by byte, capitals first, so they are sorted again ignoring case. Names
    // that differ only in case keep the map's order, which makes the numbering repeatable.
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return LowerAscii(a) < LowerAscii(b);
    });
}

std::string HeardBoardByNumber(int64_t n) {
    std::vector<std::string> list;
    ListHeardBoards(list);
    // Numbers start at 1, so 1 gives the first name; zero, negative and too large numbers give an
    // empty one.
    if (n < 1 || n > static_cast<int64_t>(list.size())) return {};
    return list[static_cast<size_t>(n - 1)];
}

int LinkedSlotOfBoard(const std::string& name) {
    for (int s = 1; s <= kBoardLinkSlots; ++s) {
        const BoardLinkSlot& slot = BoardLinkSlots[s];
        if (slot.state == kLinkLinked && slot.authenticated && SameBoardName(slot.peerName, name))
            return s;
    }
    // Index 0 holds no link, so it can stand for "not linked".
    return 0;
}

void ResetLinkEvents() {
    HeardBoards.clear();
    // The map is board_network.cpp's, but it is filled here and so emptied here too.
    LinkedWhoLists.clear();
    WhoLastText.clear();
    WhoLastSentMs = -1;
    WhoLastLookMs = 0;
    InfoLastSentMs = -1;
    InfoNodes = 0;
    ResetFileSharing();
}

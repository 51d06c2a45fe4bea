// The teleconference rooms, what they tell IRC and linked boards, and the sysop chat's caller
// side.
#include "messages/teleconference.h"

#include "accounts/console.h"
#include "authoring/inserter.h"
#include "core/database.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "federation/board_network.h"
#include "messages/notices.h"
#include "messages/teleconference_fan_out.h"
#include "platform/clock.h"
#include "services/line_sessions.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
// Carries what a caller types in a teleconference room to the other callers there, to IRC users in
// the channel of the same name and, for shared rooms, to linked boards. HandleTeleconferenceInput
// splits off a command word, hands the rest to its helper and asks for the next line, except on
// leaving. A caller counts as present through the node's state and room together, so the order in
// which these change decides who is told. The sysop chat at the end is separate: it ties one node
// to the console through "conBack" and the Console fields.
constexpr int64_t kSysopChatState = 111;
constexpr int64_t kChatLineMax = 70;

constexpr int64_t kRoomLineMax = 200;
constexpr size_t kLobbyLinesKept = 4;
constexpr int64_t kRoomNameMax = 20;

void AskSysopChatLine(Node& node) {
    AskLine(node, "|15> |07", kSysopChatState, kChatLineMax, "");
}

std::string Lower(std::string_view text) {
    return LowerAscii(text);
}

void Leave(Node& node) {
    SendToRoom(node.room, "|12** " + node.handle + " has left #" + node.room + " **", node.number);
    TellIrcJoinPart(node.room, node.handle, false);
    GoToState(node, kStateMainMenu);
}

void JoinRoom(Node& node, const std::string& rest) {
    const std::string name = RoomNameOf(rest);
    if (name.empty()) {
        PrintLine(node, "|12/join and a room's name");
        return;
    }
    // The old room must be told before node.room changes, and the new room after it, because
    // SendToRoom and the IRC lines go by the room's name.
    SendToRoom(node.room, "|12** " + node.handle + " went to #" + name + " **", node.number);
    TellIrcJoinPart(node.room, node.handle, false);
    node.room = name;
    SendToRoom(node.room, "|10** " + node.handle + " has joined #" + node.room + " **",
               node.number);
    TellIrcJoinPart(node.room, node.handle, true);
    PrintLine(node, "|07Now in |11#" + node.room + "|07 with: |15" + RoomMembersText(node.room));
    NoteCallerFanOut(node, node.room);
}

void ListRooms(Node& node) {
    std::string rooms;
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        const Node& n = Nodes[i];
        if (!n.inUse || n.state != kStateTeleconference) continue;
        // The "#" and the space mark both ends of a name. Without the space, "#pub" would be taken
        // as listed once "#public" was.
        const std::string entry = "#" + n.room + " ";
        if (rooms.find(entry) == std::string::npos) rooms += entry;
    }
    PrintLine(node, "|07Rooms in use: |11" + rooms);
}

void Tell(Node& node, const std::string& rest) {
    if (!BoardNetworkOn || rest.find('@') == std::string::npos) {
        PrintLine(node, std::string("|12/tell handle@BBS and what to say") +
                            (BoardNetworkOn ? "" : " (Orvlink isn't on here)"));
        return;
    }
    std::string target, message;
    const std::string boards = LinkedBoardNames();
    if (!FindTellTarget(rest, boards, target, message)) {
        PrintLine(node, "|12Not a BBS on the Orvlink just now: |07" + boards);
        return;
    }
    SendTellToLinks(node.handle, target, message);
    // The writer's own copy is cleaned for the terminal here; the linked boards get the message as
    // typed.
    PrintLine(node,
              "|13(to " + WrittenText(target) + ") |07" + WrittenText(StripControlChars(message)));
}

void Say(Node& node, const std::string& line) {
    // Controls are stripped once, and this text goes to every destination. WrittenText is applied
    // only for the room, whose lines are pipe-code text.
    const std::string text = StripControlChars(line);
    SendToRoom(node.room, "|14<" + node.handle + "> |07" + WrittenText(text), node.number);
    if (node.room == "lobby") RememberLobbyLine(node.handle, text);
    SendRoomLineToIrc(node.room, node.handle, text, false);
    SendChatToLinks(node.room, node.handle, text, false);
    // A caller with user id 0 has no account to count the line for.
    if (node.userId != 0) AddUserStat(node.userId, "chat", 1);
    NoteCallerFanOut(node, node.room);
}
}  // namespace

// The state test is needed as well as the room: a node that has left still carries the room's
// name.
bool CallerInRoom(const Node& n, const std::string& room) {
    return n.inUse && n.state == kStateTeleconference && n.room == room;
}

std::deque<ChatLine> RecentLobbyLines;

// Keeps the newest four lines with their time; a fifth pushes out the oldest.
void RememberLobbyLine(const std::string& who, const std::string& text) {
    RecentLobbyLines.push_back({who, text, NowSeconds()});
    while (RecentLobbyLines.size() > kLobbyLinesKept) RecentLobbyLines.pop_front();
    NoteSubtitlesChanged();
}

// Nodes count from 1, so an exceptNode of 0 leaves nobody out.
void SendToRoom(const std::string& room, const std::string& text, int64_t exceptNode) {
    for (int64_t i = 1; i <= LastNodeNumber(); ++i)
        if (i != exceptNode && CallerInRoom(Nodes[i], room)) NotifyNode(Nodes[i], text);
}

std::string IrcNicksInRoom(const std::string& room) {
    std::string out;
    for (const auto& [connection, s] : LineSessions) {
        if (s.protocol != kLineProtocolIrc || !s.ircRegistered || !InIrcChannel(s, room)) continue;
        out += (out.empty() ? "" : ", ") + s.ircNick + " (IRC)";
    }
    return out;
}

// Callers come first, then IRC users, in one list such as "Ann, Bob, carl (IRC)". The separator
// before the IRC part is added only if a caller was listed.
std::string RoomMembersText(const std::string& room) {
    std::string out;
    for (int64_t i = 1; i <= LastNodeNumber(); ++i)
        if (CallerInRoom(Nodes[i], room)) out += (out.empty() ? "" : ", ") + Nodes[i].handle;
    const std::string irc = IrcNicksInRoom(room);
    if (!irc.empty()) out += (out.empty() ? "" : ", ") + irc;
    return out;
}

// Reaches only registered IRC sessions that are in the channel. An except of 0 means no connection
// is skipped.
void SendToIrcChannel(const std::string& room, const std::string& line, Connection except) {
    for (auto& [connection, s] : LineSessions) {
        if (s.protocol != kLineProtocolIrc || !s.ircRegistered || !InIrcChannel(s, room)) continue;
        if (except != 0 && connection == except) continue;
        QueueReplyLine(s, line);
    }
}

// Builds the ":nick!user@host" source that IRC puts before a message, so a caller on the board
// appears to IRC clients as an ordinary user.
std::string IrcUserPrefix(const std::string& handle) {
    return ":" + IrcNickFromHandle(handle) + "!bbs@" + BoardSettings.hostname;
}

void TellIrcJoinPart(const std::string& room, const std::string& handle, bool joined) {
    SendToIrcChannel(
        room,
        IrcUserPrefix(handle) +
            (joined ? " JOIN #" + room : " PART #" + room + " :left the teleconference"),
        0);
}

void SendRoomLineToIrc(const std::string& room, const std::string& handle, const std::string& text,
                       bool action) {
    std::string t = StripColourCodes(text);
    // Escape sequences and other controls never reach IRC either.
    t = StripControlChars(t);
    // An IRC action is wrapped in character 1, so this must come after the controls are stripped
    // or the wrapping would go too. The literal is split because "\x01ACTION" would read A and C
    // as more hex digits.
    if (action)
        t = "\x01"
            "ACTION " +
            t + "\x01";
    SendToIrcChannel(room, IrcUserPrefix(handle) + " PRIVMSG #" + room + " :" + t, 0);
}

void SendChatToLinks(const std::string& room, const std::string& handle, const std::string& text,
                     bool action) {
    // The commas around the name make it match whole entries only: "pub" isn't found in
    // ",public,". This needs the list itself to be in lower case with a comma at both ends.
    if (!BoardNetworkOn || SharedRoomList.find("," + Lower(room) + ",") == std::string::npos)
        return;
    BroadcastLinkEvent(
        "chat", JsonTextMember("room", Lower(room)) + "," + JsonTextMember("from", handle) + "," +
                    JsonTextMember("text", text) + "," + JsonNumberMember("me", action ? 1 : 0));
}

void SendTellToLinks(const std::string& from, const std::string& to, const std::string& text) {
    BroadcastLinkEvent("tell", JsonTextMember("from", from) + "," + JsonTextMember("to", to) + "," +
                                   JsonTextMember("text", text));
}

// Board names may hold spaces, so the end of the name is found by trying each space from the
// right, longest name first. With boards "Red, Red Barn", "ann@Red Barn hi there" fails on "Red
// Barn hi", then matches "Red Barn" and leaves "hi there"; the shorter "Red" is never tried.
bool FindTellTarget(const std::string& rest, const std::string& boardNames, std::string& target,
                    std::string& message) {
    const std::string t = TrimSpaces(rest);
    const size_t at = t.find('@');
    if (at == std::string::npos) return false;
    // Wrapped the way the list is separated, so a board's name must match as a whole, in either
    // case.
    const std::string boards = ", " + Lower(boardNames) + ",";
    for (size_t i = t.size(); i-- > 0;) {
        if (t[i] != ' ') continue;
        const std::string candidate = t.substr(0, i);
        // A space before the "@" belongs to the handle, so a piece ending there holds no board
        // name.
        if (at >= candidate.size()) continue;
        if (boards.find(", " + Lower(candidate.substr(at + 1)) + ",") == std::string::npos)
            continue;
        target = candidate;
        message = TrimSpaces(t.substr(i + 1));
        return !message.empty();
    }
    // Reached when no board matches, and also for a bare "ann@Red", which has no space to split
    // at.
    return false;
}

// Lower case and at most 20 characters, so the same name typed in capitals leads to the same room.
// An empty result makes JoinRoom show its usage line.
std::string RoomNameOf(const std::string& typed) {
    return FirstChars(LowerAscii(MakeSlug(typed)), kRoomNameMax);
}

void AskChatLine(Node& node) {
    AskLine(node, "|08[|11#" + node.room + "|08] |07", kStateTeleconference, kRoomLineMax, "");
}

void ShowTeleconference(Node& node) {
    ShowTitleBar(node, "Teleconference");
    PrintLine(
        node,
        "|07Everyone in a room sees what you type. |15/?|07 for commands, |15/Q|07 to leave.");
    // Set before the member list is built, because CallerInRoom counts only nodes in this state;
    // otherwise callers would not see themselves in it.
    node.state = kStateTeleconference;
    PrintLine(node, "|07In |11#" + node.room + "|07 now: |15" + RoomMembersText(node.room));
    SendToRoom(node.room, "|10** " + node.handle + " has joined #" + node.room + " **",
               node.number);
    TellIrcJoinPart(node.room, node.handle, true);
    AskChatLine(node);
}

void HandleTeleconferenceInput(Node& node, const std::string& line) {
    const std::string t = TrimSpaces(line);
    const size_t space = t.find(' ');
    std::string word = LowerAscii(t.substr(0, space));
    const std::string rest = space == std::string::npos ? "" : TrimSpaces(t.substr(space + 1));
    // Escape takes the same way out as /q, so the room and IRC are told.
    if (line == "\x1b") word = "/q";
    if (word.empty()) {
        AskChatLine(node);
        return;
    }
    if (word == "/q" || word == "/quit" || word == "/x") {
        // Returns without asking for another line, since Leave has already moved the node to the
        // main menu.
        Leave(node);
        return;
    }
    if (word == "/who") {
        PrintLine(node, "|07In |11#" + node.room + "|07: |15" + RoomMembersText(node.room));
    } else if (word == "/rooms") {
        ListRooms(node);
    } else if (word == "/join" || word == "/j") {
        JoinRoom(node, rest);
    } else if (word == "/me") {
        const std::string action = StripControlChars(rest);
        // The same finished line goes to the room and back to the writer. IRC and the linked
        // boards get the bare action with a flag instead, as each has its own way of marking one.
        const std::string said = "|13* " + node.handle + " " + WrittenText(action);
        SendToRoom(node.room, said, node.number);
        PrintLine(node, said);
        SendRoomLineToIrc(node.room, node.handle, action, true);
        SendChatToLinks(node.room, node.handle, action, true);
        NoteCallerFanOut(node, node.room);
    } else if (word == "/tell" || word == "/t") {
        Tell(node, rest);
    } else if (word == "/?" || word == "/help") {
        PrintLine(node,
                  "|08/who  /rooms  /join room  /me does something  /tell handle@BBS words  /q "
                  "leave");
    } else {
        // Any other word lands here, an unknown slash word included, and the whole line is said to
        // the room.
        Say(node, line);
    }
    AskChatLine(node);
}

void StartSysopChat(int64_t n) {
    // Nothing on the console changes unless the node exists, is in use by a logged-in caller and
    // is neither a viewdata nor a Minitel connection.
    if (n < 1 || n > LastNodeNumber()) return;
    Node& node = Nodes[n];
    if (!node.inUse || node.userId == 0 || node.connKind == kConnViewdata ||
        node.connKind == kConnMinitel)
        return;
    ConsoleChatLines.clear();
    Console.selected = n;
    Console.mode = "chat";
    Console.input.clear();
    // Marks the node as being in the chat. EndSysopChat and HandleSysopChatInput both go by it, so
    // it must be set before the first line is asked for.
    node.vars["conBack"] = "1";
    SendNewLine(node);
    SendNewLine(node);
    PrintLine(node, "|14*** " + BoardSettings.sysop + ", the sysop, has broken in for a chat. ***");
    PrintLine(node, "|07Type a line and press Enter; the sysop will end the chat.");
    SendNewLine(node);
    AskSysopChatLine(node);
    ConsoleChatLines.push_back(">" + node.handle + " is listening.");
    DrawConsoleChat();
}

void EndSysopChat() {
    // The console leaves chat mode before the node is checked, so it is freed even when the caller
    // has already gone.
    Console.mode.clear();
    Console.redraw = true;
    const int64_t n = Console.selected;
    if (n < 1 || n > LastNodeNumber()) return;
    Node& node = Nodes[n];
    // Without the mark there is no chat to end on this node, so a second call doesn't disturb the
    // caller.
    if (!node.inUse || Var(node, "conBack").empty()) return;
    node.vars.erase("conBack");
    SendNewLine(node);
    PrintLine(node, "|14*** The chat is over: back to the BBS. ***");
    PressAKey(node, kStateMainMenu);
}

void HandleSysopChatInput(Node& node, const std::string& line) {
    // A line that arrives once the chat is over isn't shown to the sysop; it sends the caller to
    // the main menu.
    if (Var(node, "conBack").empty()) {
        GoToState(node, kStateMainMenu);
        return;
    }
    const std::string text = TrimSpaces(StripControlChars(line));
    // The line is shown only while the console is in chat with this very node. Otherwise it is
    // dropped, and the caller is still asked for the next one.
    if (!text.empty() && Console.mode == "chat" && Console.selected == node.number) {
        ConsoleChatLines.push_back(node.handle + ": " + text);
        DrawConsoleChat();
    }
    AskSysopChatLine(node);
}

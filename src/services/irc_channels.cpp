// IRC channels are the teleconference's rooms: JOIN, PART, PRIVMSG and NOTICE, NAMES, WHO,
// LIST and the channel side of QUIT, with what the terminal callers in each room see.
#include <algorithm>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/node.h"
#include "core/screen_states.h"
#include "core/settings.h"
#include "core/text.h"
#include "messages/notices.h"
#include "messages/safe_text.h"
#include "messages/teleconference.h"
#include "messages/teleconference_fan_out.h"
#include "services/irc.h"

namespace {

// The limit for one session; JoinIrcChannel answers the eleventh channel with 405.
constexpr size_t kMaxIrcChannels = 10;

const std::string& Host() {
    return BoardSettings.hostname;
}

// The registered IRC sessions, in the order they were opened.
std::vector<LineSession*> RegisteredIrcSessions() {
    // LineSessions also holds other protocols and sessions still registering, so both are filtered
    // out. The pointers lead into LineSessions itself and hold only while their entries stay
    // there, which is why the list is built anew for each use.
    std::vector<LineSession*> out;
    for (auto& [connection, s] : LineSessions)
        if (s.protocol == kLineProtocolIrc && s.ircRegistered) out.push_back(&s);
    std::sort(out.begin(), out.end(), [](const LineSession* a, const LineSession* b) {
        return a->openOrder < b->openOrder;
    });
    return out;
}

// The registered IRC sessions in the channel, in the order they were opened.
std::vector<LineSession*> ChannelMembers(const std::string& room) {
    std::vector<LineSession*> out;
    for (LineSession* s : RegisteredIrcSessions())
        if (InIrcChannel(*s, room)) out.push_back(s);
    return out;
}

// The sender is left out because JOIN and PART queue its own copy separately, and IRC clients show
// their own messages without an echo.
void ToOthersInChannel(LineSession& self, const std::string& room, const std::string& line) {
    for (LineSession* other : ChannelMembers(room))
        if (other != &self) QueueReplyLine(*other, line);
}

// The session's lines went to the room's members (or to one member): its next line waits until
// they have taken them.
void NoteFanOutRoom(LineSession& s, const std::string& room) {
    // Each room is noted once however many lines went to it. IrcFanOutWaits takes it off again
    // when its output has drained.
    if (std::find(s.fanOutRooms.begin(), s.fanOutRooms.end(), room) == s.fanOutRooms.end())
        s.fanOutRooms.push_back(room);
}

void NoteFanOutTarget(LineSession& s, Connection target) {
    if (target == 0 || target == s.connection) return;  // its own output holds it already
    if (std::find(s.fanOutTargets.begin(), s.fanOutTargets.end(), target) == s.fanOutTargets.end())
        s.fanOutTargets.push_back(target);
}

// Empty items are skipped, so "#a,,#b," gives "#a" and "#b", and an empty list gives none.
std::vector<std::string> CommaItems(const std::string& list) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        const size_t comma = list.find(',', pos);
        const std::string item =
            list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!item.empty()) out.push_back(item);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

}  // namespace

// An empty result means "not a channel", and the callers test for it before using the room.
std::string RoomFromChannel(const std::string& channel) {
    if (channel.empty() || channel[0] != '#') return "";
    return RoomNameOf(channel.substr(1));
}

void IrcJoinCommand(LineSession& s, const IrcLine& l) {
    // Some clients write "JOIN :#lobby", which puts the channel in the trailing text and leaves
    // the first field empty.
    const std::string list = l.first.empty() && !l.trailing.empty() ? l.trailing : l.first;
    if (list == "0") {
        // "JOIN 0" is IRC's way of leaving every channel. The loop runs over a copy because
        // PartIrcChannel erases from s.ircChannels as it goes.
        const std::vector<std::string> joined = s.ircChannels;
        for (const std::string& room : joined) PartIrcChannel(s, room, "Leaving", false);
        return;
    }
    for (const std::string& item : CommaItems(list)) JoinIrcChannel(s, item);
}

void JoinIrcChannel(LineSession& s, const std::string& item) {
    const std::string room = RoomFromChannel(item);
    if (room.empty()) {
        SendIrcNumeric(s, "403", item + " :No such channel (they start with #)");
        return;
    }
    // Joining again is silently ignored. As this comes before the limit, a session with ten
    // channels gets no 405 for one it is already in.
    if (InIrcChannel(s, room)) return;
    if (s.ircChannels.size() >= kMaxIrcChannels) {
        SendIrcNumeric(s, "405", "#" + room + " :You have joined too many channels");
        return;
    }
    // The room is added before the replies so that SendIrcNames below finds the session among the
    // members and lists its own nick.
    s.ircChannels.push_back(room);
    const std::string join = IrcSessionPrefix(s) + " JOIN #" + room;
    // A client opens the channel on seeing its own JOIN, so that goes out before the topic and
    // names replies about the channel.
    QueueReplyLine(s, join);
    SendIrcNumeric(s, "331", "#" + room + " :No topic is set");
    SendIrcNames(s, room);
    ToOthersInChannel(s, room, join);
    // IRC members have had the JOIN line; this is the notice in the terminal callers' form, with
    // colour codes, which is why the nick goes through SafeWrittenText first.
    SendToRoom(room,
               "|10** " + SafeWrittenText(s.ircNick) + " has joined #" + room + " (by IRC) **", 0);
    NoteFanOutRoom(s, room);
}

void IrcPartCommand(LineSession& s, const IrcLine& l) {
    for (const std::string& item : CommaItems(l.first))
        if (!PartIrcChannel(s, RoomFromChannel(item), l.trailing, false))
            SendIrcNumeric(s, "442", item + " :You're not on that channel");
}

// With quiet set, the PART lines to IRC clients are left out, because QuitIrcSession has already
// sent them a QUIT. The notice to the room goes out in both cases. False means the session wasn't
// in the room, which IrcPartCommand turns into a 442.
bool PartIrcChannel(LineSession& s, const std::string& room, const std::string& reason,
                    bool quiet) {
    auto it = std::find(s.ircChannels.begin(), s.ircChannels.end(), room);
    if (room.empty() || it == s.ircChannels.end()) return false;
    if (!quiet) {
        // Sent while the session still counts as a member, so it hears its own PART.
        const std::string part = IrcSessionPrefix(s) + " PART #" + room + " :" + reason;
        QueueReplyLine(s, part);
        ToOthersInChannel(s, room, part);
    }
    // The room is still used after this erase, so the caller must not pass a reference to an
    // element of s.ircChannels. The loops that leave several rooms therefore pass strings from
    // their own copy.
    s.ircChannels.erase(it);
    SendToRoom(room, "|12** " + SafeWrittenText(s.ircNick) + " has left #" + room + " (IRC) **", 0);
    NoteFanOutRoom(s, room);
    return true;
}

void IrcMessageCommand(LineSession& s, const IrcLine& l) {
    if (l.first.empty()) {
        SendIrcNumeric(s, "411", ":No recipient given");
        return;
    }
    std::string text = l.trailing;
    // Without a " :" the message is what follows the target in the parameters: "bob hello there"
    // sends "hello there" to bob.
    if (text.empty()) {
        const size_t space = l.params.find(' ');
        text = space == std::string::npos ? "" : TrimSpaces(l.params.substr(space + 1));
    }
    if (text.empty()) {
        SendIrcNumeric(s, "412", ":No text to send");
        return;
    }
    for (const std::string& target : CommaItems(l.first)) RelayIrcMessage(s, l.verb, target, text);
}

// The message is kept in three forms. IRC clients get the text as it came, so that an ACTION keeps
// its markers; shown has the control characters removed, for the links and the lobby's remembered
// lines; written is shown passed through SafeWrittenText, for terminal callers.
void RelayIrcMessage(LineSession& s, const std::string& verb, const std::string& target,
                     const std::string& text) {
    bool action = false;
    std::string body = text;
    if (!text.empty() && text[0] == '\x01') {
        // The marker byte and "ACTION " make 8 characters, so "\x01ACTION waves\x01" leaves
        // "waves" once the closing marker is dropped too. The literal is in two pieces because a
        // hex escape would otherwise swallow the A and C that follow it.
        if (text.compare(0, 8,
                         "\x01"
                         "ACTION ") != 0)
            return;  // other CTCP: dropped
        action = true;
        body = text.substr(8);
        if (!body.empty() && body.back() == '\x01') body.pop_back();
    }
    const std::string shown = StripControlChars(body);
    const std::string written = SafeWrittenText(shown);
    const std::string nick = SafeWrittenText(s.ircNick);
    // Without a "#" the target is a person. An IRC session with that nick is tried before a BBS
    // caller, so it gets the message when both match.
    if (target.empty() || target[0] != '#') {
        if (LineSession* u = FindIrcSessionByNick(target)) {
            QueueReplyLine(*u, IrcSessionPrefix(s) + " " + verb + " " + u->ircNick + " :" + text);
            NoteFanOutTarget(s, u->connection);
        } else if (const int64_t n = CallerNodeByNick(target); n != 0) {
            NotifyNode(Nodes[n], "|13** " + nick + " (IRC) says: |15" + written + " |13**");
            NoteFanOutTarget(s, Nodes[n].connection);
        } else if (verb == "PRIVMSG") {
            // Failures are reported for PRIVMSG alone. By IRC's rules a NOTICE gets no automatic
            // reply, which keeps two programs from answering each other without end.
            SendIrcNumeric(s, "401", target + " :No such nick");
        }
        return;
    }
    const std::string room = RoomFromChannel(target);
    if (room.empty() || !InIrcChannel(s, room)) {
        if (verb == "PRIVMSG") SendIrcNumeric(s, "404", target + " :Join the channel first");
        return;
    }
    // IRC members and terminal callers are served separately: this line reaches the other IRC
    // sessions, and SendToRoom below carries the coloured form.
    ToOthersInChannel(s, room, IrcSessionPrefix(s) + " " + verb + " #" + room + " :" + text);
    if (action) {
        SendToRoom(room, "|13* " + nick + " " + written, 0);
    } else {
        SendToRoom(room, "|11<" + nick + "> |07" + written, 0);
        // Only ordinary lobby lines are remembered; actions and the talk of other rooms are not.
        if (room == "lobby") RememberLobbyLine(s.ircNick, shown);
    }
    SendChatToLinks(room, s.ircNick, shown, action);
    NoteFanOutRoom(s, room);
}

// Terminal callers come first, by node number, then the IRC members in the order they connected.
// An empty room name still gets both replies, with no names, so a client waiting for the end of
// the list isn't left hanging.
void SendIrcNames(LineSession& s, const std::string& room) {
    std::string names;
    if (!room.empty()) {
        for (int64_t i = 1; i <= LastNodeNumber(); ++i)
            if (CallerInRoom(Nodes[i], room)) names += IrcNickFromHandle(Nodes[i].handle) + " ";
        for (const LineSession* u : ChannelMembers(room)) names += u->ircNick + " ";
    }
    SendIrcNumeric(s, "353", "= #" + room + " :" + TrimSpaces(names));
    SendIrcNumeric(s, "366", "#" + room + " :End of /NAMES list");
}

// With no channel given, the names of each channel the session has joined are sent, each with its
// own end line.
void IrcNamesCommand(LineSession& s, const IrcLine& l) {
    if (!l.first.empty()) {
        SendIrcNames(s, RoomFromChannel(l.first));
        return;
    }
    const std::vector<std::string> joined = s.ircChannels;
    for (const std::string& room : joined) SendIrcNames(s, room);
}

void IrcWhoCommand(LineSession& s, const IrcLine& l) {
    const std::string room = RoomFromChannel(l.first);
    if (!room.empty()) {
        for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
            const Node& n = Nodes[i];
            if (!CallerInRoom(n, room)) continue;
            // The fields run channel, user, host, server, nick, flags, then hop count and real
            // name. Callers have no IRC user name, so "bbs" stands there and the handle with its
            // node number serves as the real name.
            SendIrcNumeric(s, "352",
                           "#" + room + " bbs " + Host() + " " + Host() + " " +
                               IrcNickFromHandle(n.handle) + " H :0 " + n.handle + " (BBS node " +
                               std::to_string(i) + ")");
        }
        for (const LineSession* u : ChannelMembers(room))
            SendIrcNumeric(s, "352",
                           "#" + room + " " + u->ircUser + " irc." + Host() + " " + Host() + " " +
                               u->ircNick + " H :0 " + u->ircRealName);
    }
    // Sent for any argument, even one that isn't a channel, because the client takes it as the end
    // of the reply.
    SendIrcNumeric(s, "315", l.first + " :End of /WHO list");
}

void IrcListCommand(LineSession& s) {
    SendIrcNumeric(s, "321", "Channel :Users  Name");
    // The lobby starts in the list with 0, so it is shown even when nobody is there. Other rooms
    // appear with their first occupant: one caller and two IRC members in the same room make 3.
    std::vector<std::pair<std::string, int64_t>> counts{{"lobby", 0}};
    auto add = [&counts](const std::string& room) {
        for (auto& [name, count] : counts)
            if (name == room) {
                ++count;
                return;
            }
        counts.emplace_back(room, 1);
    };
    for (int64_t i = 1; i <= LastNodeNumber(); ++i)
        if (Nodes[i].inUse && Nodes[i].state == kStateTeleconference) add(Nodes[i].room);
    for (const LineSession* u : RegisteredIrcSessions())
        for (const std::string& room : u->ircChannels) add(room);
    for (const auto& [name, count] : counts)
        SendIrcNumeric(s, "322",
                       "#" + name + " " + std::to_string(count) + " :" +
                           (name == "lobby" ? "Where everyone starts" : ""));
    SendIrcNumeric(s, "323", ":End of /LIST");
}

bool IrcFanOutWaits(LineSession& s) {
    if (s.fanOutRooms.empty() && s.fanOutTargets.empty()) return false;
    // Rooms and single recipients whose output has drained are dropped for good, so repeated calls
    // have less to check. The session waits while at least one entry is left, and its next message
    // notes its targets afresh.
    std::erase_if(s.fanOutRooms, [&s](const std::string& room) {
        return !RoomOutputWaits(room, 0, s.connection);
    });
    std::erase_if(s.fanOutTargets, [](Connection c) { return !MemberOutputWaits(c); });
    return !s.fanOutRooms.empty() || !s.fanOutTargets.empty();
}

void QuitIrcSession(LineSession& s, const std::string& reason) {
    // Everyone who shares a channel with the session hears the QUIT once.
    const auto sharesChannel = [&s](const LineSession& other) {
        return std::any_of(s.ircChannels.begin(), s.ircChannels.end(),
                           [&other](const std::string& room) { return InIrcChannel(other, room); });
    };
    const std::string quit = IrcSessionPrefix(s) + " QUIT :" + reason;
    // Going through the sessions rather than channel by channel gives one line to someone who
    // shares three channels. It has to come before the parting below, which empties the list that
    // sharesChannel reads.
    for (LineSession* other : RegisteredIrcSessions())
        if (other != &s && sharesChannel(*other)) QueueReplyLine(*other, quit);
    const std::vector<std::string> joined = s.ircChannels;
    for (const std::string& room : joined) PartIrcChannel(s, room, reason, true);
    // From here on the session is no longer among the registered ones, so it drops out of member
    // lists and counts. Its entry in LineSessions is not removed here.
    s.ircRegistered = 0;
    LogLine("irc: " + s.ircNick + " left (" + reason + ")");
}

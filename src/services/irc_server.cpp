// The IRC server's line grammar, registration (CAP, PASS, NICK, USER, the BBS log-in or a
// guest), the welcome burst and the commands after it that are not about channels.
#include <cctype>
#include <string_view>

#include "accounts/accounts.h"
#include "accounts/lists.h"
#include "core/database.h"
#include "core/log.h"
#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "services/irc.h"
#include "services/mail_format.h"
#include "terminal/output.h"

namespace {

const std::string& Host() {
    return BoardSettings.hostname;
}

// Adds the server's prefix but no target nick, unlike SendIrcNumeric, so the text must already
// hold everything that follows the prefix, as the PONG and CAP replies do.
void ServerLine(LineSession& s, const std::string& text) {
    QueueReplyLine(s, ":" + Host() + " " + text);
}

std::string Lower(const std::string& text) {
    return LowerAscii(text);
}

// Text without a space comes back whole, and empty text gives an empty field.
std::string FirstField(const std::string& text) {
    const size_t space = text.find(' ');
    return space == std::string::npos ? text : text.substr(0, space);
}

// Runs of spaces make no empty fields: "a  b" gives "a" and "b". After the last field pos becomes
// size + 1, which ends the loop.
std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t space = text.find(' ', pos);
        const size_t end = space == std::string::npos ? text.size() : space;
        if (end > pos) out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// Setting closing doesn't drop the connection at once: PumpLineSessions closes it when outBuf has
// drained, so the numeric and the ERROR line still go out. Meanwhile HandleIrcLine ignores
// whatever else the client sends.
void Refuse(LineSession& s, const std::string& text, const std::string& why) {
    SendIrcNumeric(s, "464", text);
    QueueReplyLine(s, "ERROR :Closing link (" + why + ")");
    s.closing = 1;
}

// The nick must be final before this runs, because SendIrcNumeric addresses each line to
// s.ircNick.
void WelcomeBurst(LineSession& s) {
    const auto& b = BoardSettings;
    const std::string version = kSoftwareVersion;
    SendIrcNumeric(s, "001", ":Welcome to " + b.name + "'s teleconference, " + s.ircNick);
    SendIrcNumeric(s, "002", ":Your host is " + Host() + ", running Orvik " + version);
    SendIrcNumeric(s, "003", std::string(":This server is a BBS, written in ") + kSoftwareLanguage);
    SendIrcNumeric(s, "004", Host() + " Orvik-" + version + " i nt");
    // These limits are promises to the client and must match the code: NICKLEN=30 is the length
    // that IsValidIrcNick and IrcNickFromHandle keep to, and CASEMAPPING=ascii is how nicks are
    // compared, through Lower.
    SendIrcNumeric(s, "005",
                   "CHANTYPES=# CHANMODES=,,,nt NICKLEN=30 CHANNELLEN=21 NETWORK=" +
                       LocalPartFromName(b.name) +
                       " CASEMAPPING=ascii :are supported by this server");
    SendIrcNumeric(s, "375", ":- " + Host() + " Message of the day -");
    SendIrcNumeric(
        s, "372",
        ":- " + b.name + ", run by " + b.sysop + (b.location.empty() ? "" : " in " + b.location));
    SendIrcNumeric(s, "372", ":- The channels are the BBS teleconference's rooms: /join #lobby");
    SendIrcNumeric(s, "372", ":- Callers on the BBS see what you say there, and you see them.");
    SendIrcNumeric(s, "372", ":- /msg a BBS caller's nick and it reaches them as a node message.");
    SendIrcNumeric(s, "376", ":End of /MOTD command");
}

// The rest of registration, once the account (if any) is settled: the nick checks, then the
// welcome.
void FinishRegistration(LineSession& s) {
    // Only a guest is turned away here; an account holder may be on a node and on IRC under the
    // same nick. Clearing the nick leaves the session open but unregistered, so the next valid
    // NICK makes MaybeRegister try again.
    if (s.userId == 0 && CallerNodeByNick(s.ircNick) != 0) {
        SendIrcNumeric(s, "433", s.ircNick + " :That nick is a BBS caller's");
        s.ircNick.clear();
        return;
    }
    // The search sees registered sessions only, so of two clients still registering with one nick,
    // the first to get here keeps it and the second gets 433.
    LineSession* other = FindIrcSessionByNick(s.ircNick);
    if (other != nullptr && other != &s) {
        SendIrcNumeric(s, "433", s.ircNick + " :Nickname is already in use");
        s.ircNick.clear();
        return;
    }
    // From here on FindIrcSessionByNick can find this session, and HandleIrcLine sends its lines
    // to AfterRegistration.
    s.ircRegistered = 1;
    // A logged-in session already has its handle from LineLogin; a guest has no account, so the
    // nick stands in for it.
    if (s.userId == 0) s.handle = s.ircNick;
    WelcomeBurst(s);
    if (s.userId != 0) {
        QueueReplyLine(s, ":" + Host() + " MODE " + s.ircNick + " :+i");
        RecordCall(s.userId, s.handle, 0, "irc");
    }
    LogLine("irc: " + s.ircNick + (s.userId == 0 ? " (guest)" : "") + " connected from " + s.peer);
}

// Runs after nearly every line before registration, since NICK and USER may come in either order.
// With NICK then USER, the USER line completes it; if CAP LS came first, registration waits until
// CAP END clears ircCapPending. The last two tests keep a session from registering twice or
// starting a second password check while one is running.
void MaybeRegister(LineSession& s) {
    if (!s.ircNick.empty() && !s.ircUser.empty() && !s.ircCapPending && !s.closing &&
        !s.ircRegistered && !s.loginPending)
        CompleteIrcRegistration(s);
}

// Joining both parts answers either form a client may use: "PING abc" and "PING :abc" are both
// echoed as "abc".
void Pong(LineSession& s, const IrcLine& l) {
    ServerLine(s, "PONG " + Host() + " :" + l.first + l.trailing);
}

void BeforeRegistration(LineSession& s, const IrcLine& l) {
    if (l.verb == "CAP") {
        const std::string sub = UpperAscii(l.first);
        if (sub == "LS") {
            // Holds registration back until CAP END, even when NICK and USER are already in.
            s.ircCapPending = 1;
            ServerLine(s, "CAP * LS :");
        } else if (sub == "REQ") {
            // The list sent for LS is empty, so whatever is requested is refused as a whole.
            ServerLine(s, "CAP * NAK :" + l.trailing);
        } else if (sub == "END") {
            s.ircCapPending = 0;
        }
    } else if (l.verb == "PASS") {
        // The form with a colon is preferred because it keeps spaces: "PASS :two words" gives "two
        // words", while without the colon only the first field would be kept.
        s.ircPass = !l.trailing.empty() ? l.trailing : l.first;
    } else if (l.verb == "NICK") {
        const std::string nick = l.first.empty() && !l.trailing.empty() ? l.trailing : l.first;
        // A refused nick doesn't overwrite an earlier valid one, and the return skips
        // MaybeRegister.
        if (!IsValidIrcNick(nick)) {
            SendIrcNumeric(s, "432", nick + " :Erroneous nickname");
            return;
        }
        s.ircNick = nick;
    } else if (l.verb == "USER") {
        // If nothing usable is left of the name, ircUser stays empty and MaybeRegister keeps
        // waiting for another USER.
        std::string user = LocalPartFromName(l.first);
        if (user.size() > 10) user.resize(10);
        s.ircUser = user;
        s.ircRealName = l.trailing;
    } else if (l.verb == "QUIT") {
        QueueReplyLine(s, "ERROR :Closing link");
        s.closing = 1;
        return;
    } else if (l.verb == "PING") {
        Pong(s, l);
    } else {
        SendIrcNumeric(s, "451", ":You have not registered");
    }
    MaybeRegister(s);
}

void Whois(LineSession& s, const IrcLine& l) {
    std::string name = l.first.empty() ? l.trailing : l.first;
    // Only the trailing form can hold spaces, and then its last word is the nick: "WHOIS :a b"
    // looks up "b".
    const size_t space = name.rfind(' ');
    if (space != std::string::npos) name = name.substr(space + 1);
    // IRC sessions are searched before BBS nodes, so someone present on both is shown as the IRC
    // user. The closing 318 is sent in every case, also after 401, because clients wait for it.
    if (LineSession* u = FindIrcSessionByNick(name)) {
        SendIrcNumeric(s, "311",
                       u->ircNick + " " + u->ircUser + " irc." + Host() + " * :" + u->ircRealName);
        SendIrcNumeric(s, "312",
                       u->ircNick + " " + Host() + " :" +
                           (u->userId != 0 ? "BBS user " + u->handle + ", by IRC"
                                           : std::string("a guest, by IRC")));
        if (u->tls) SendIrcNumeric(s, "671", u->ircNick + " :is using a secure connection");
    } else if (const int64_t n = CallerNodeByNick(name); n != 0) {
        // Built from the node's handle rather than taken from the request, so the reply shows the
        // handle's own capitals whatever the client typed.
        const std::string nick = IrcNickFromHandle(Nodes[n].handle);
        SendIrcNumeric(s, "311", nick + " bbs " + Host() + " * :" + Nodes[n].handle);
        SendIrcNumeric(s, "312",
                       nick + " " + Host() + " :BBS node " + std::to_string(n) + ", " +
                           StripColourCodes(NodeActivityText(n)));
    } else {
        SendIrcNumeric(s, "401", name + " :No such nick");
    }
    SendIrcNumeric(s, "318", name + " :End of /WHOIS list");
}

// PONG has an empty branch so that it isn't answered with 421; its arrival has already refreshed
// lastInputMs in LineSessionInput, which is what holds off the ping timeout.
void AfterRegistration(LineSession& s, const IrcLine& l) {
    const std::string& v = l.verb;
    if (v == "PING") {
        Pong(s, l);
    } else if (v == "PONG") {
    } else if (v == "CAP") {
        // Nothing is held back here, as registration is over; other CAP subcommands get no answer.
        if (UpperAscii(l.first) == "LS") ServerLine(s, "CAP " + s.ircNick + " LS :");
    } else if (v == "JOIN") {
        IrcJoinCommand(s, l);
    } else if (v == "PART") {
        IrcPartCommand(s, l);
    } else if (v == "PRIVMSG" || v == "NOTICE") {
        IrcMessageCommand(s, l);
    } else if (v == "NAMES") {
        IrcNamesCommand(s, l);
    } else if (v == "WHO") {
        IrcWhoCommand(s, l);
    } else if (v == "LIST") {
        IrcListCommand(s);
    } else if (v == "TOPIC") {
        if (!l.trailing.empty())
            SendIrcNumeric(s, "482", l.first + " :Topics aren't kept here");
        else
            SendIrcNumeric(s, "331", l.first + " :No topic is set");
    } else if (v == "MODE") {
        // Modes are reported, never changed. Without a channel the answer is the user mode +i;
        // "MODE #lobby +b" gives the fields "#lobby" and "+b" and so an empty ban list; other
        // channel requests get the fixed +nt.
        const std::vector<std::string> f = Fields(l.params);
        if (l.first.empty() || l.first[0] != '#')
            SendIrcNumeric(s, "221", "+i");
        else if (f.size() > 1 && (f[1] == "b" || f[1] == "+b"))
            SendIrcNumeric(s, "368", l.first + " :End of channel ban list");
        else
            SendIrcNumeric(s, "324", l.first + " +nt");
    } else if (v == "WHOIS") {
        Whois(s, l);
    } else if (v == "USERHOST") {
        // Only IRC sessions are listed, and unknown names are left out. The "+" after "=" is the
        // protocol's mark for a user who is not away.
        std::string out;
        for (const std::string& name : Fields(l.params))
            if (LineSession* u = FindIrcSessionByNick(name))
                out += (out.empty() ? "" : " ") + u->ircNick + "=+" + u->ircUser + "@irc." + Host();
        SendIrcNumeric(s, "302", ":" + out);
    } else if (v == "ISON") {
        // Names are accepted with or without the colon and echoed as the client wrote them. Unlike
        // USERHOST, this also counts callers on BBS nodes as present.
        std::string out;
        for (const std::string& name : Fields(!l.trailing.empty() ? l.trailing : l.params))
            if (FindIrcSessionByNick(name) || CallerNodeByNick(name) != 0)
                out += (out.empty() ? "" : " ") + name;
        SendIrcNumeric(s, "303", ":" + out);
    } else if (v == "NICK") {
        SendIrcNumeric(s, "484", ":Nicks can't change here: reconnect to use another");
    } else if (v == "AWAY") {
        if (!l.trailing.empty())
            SendIrcNumeric(s, "306", ":You have been marked as being away");
        else
            SendIrcNumeric(s, "305", ":You are no longer marked as being away");
    } else if (v == "MOTD") {
        SendIrcNumeric(s, "375", ":- " + Host() + " Message of the day -");
        SendIrcNumeric(s, "372",
                       ":- The channels are the BBS teleconference's rooms: /join #lobby");
        SendIrcNumeric(s, "376", ":End of /MOTD command");
    } else if (v == "QUIT") {
        const std::string reason = l.trailing.empty() ? "Quit" : l.trailing;
        // Must be called here: PumpLineSessions frees a closing session without calling the quit
        // handler.
        QuitIrcSession(s, reason);
        QueueReplyLine(s, "ERROR :Closing link (" + reason + ")");
        s.closing = 1;
    } else if (v == "USER" || v == "PASS") {
        SendIrcNumeric(s, "462", ":You may not reregister");
    } else {
        SendIrcNumeric(s, "421", v + " :Unknown command");
    }
}

}  // namespace

// Splits a line into verb, parameters and trailing text. "privmsg #lobby :hi all" gives verb
// "PRIVMSG", params and first "#lobby", and trailing "hi all". Returns false, with out untouched,
// when nothing is left after the prefix and the spaces are removed.
bool ParseIrcLine(const std::string& line, IrcLine& out) {
    std::string t = line;
    // A prefix sent by the client is discarded, so it can't choose whom the line is from.
    if (!t.empty() && t[0] == ':') {
        const size_t space = t.find(' ');
        t = space == std::string::npos ? "" : t.substr(space + 1);
    }
    t = TrimSpaces(t);
    if (t.empty()) return false;
    std::string head = t;
    out.trailing.clear();
    // The first " :" starts the trailing text, so later colons and spaces belong to it unchanged.
    const size_t colon = t.find(" :");
    if (colon != std::string::npos) {
        head = t.substr(0, colon);
        out.trailing = t.substr(colon + 2);
    }
    out.verb = UpperAscii(FirstField(head));
    const size_t space = head.find(' ');
    out.params = space == std::string::npos ? "" : TrimSpaces(head.substr(space + 1));
    out.first = FirstField(out.params);
    return true;
}

// The registered flag is read anew for each line, so a line that completes registration changes
// how the next one is handled.
void HandleIrcLine(LineSession& session, const std::string& line) {
    if (session.closing) return;
    IrcLine l;
    if (!ParseIrcLine(line, l)) return;
    if (session.ircRegistered)
        AfterRegistration(session, l);
    else
        BeforeRegistration(session, l);
}

// Decides between guest and account by the nick. A nick that matches no handle is a guest, if the
// board allows guests; one that matches needs that account's password.
void CompleteIrcRegistration(LineSession& s) {
    int64_t id = UserIdByHandle(s.ircNick);
    // An IRC nick can't hold spaces, so "Big_Al" is tried as written first and then as "Big Al".
    if (id == 0 && s.ircNick.find('_') != std::string::npos) {
        std::string spaced = s.ircNick;
        for (char& c : spaced)
            if (c == '_') c = ' ';
        id = UserIdByHandle(spaced);
    }
    if (id == 0) {
        if (BoardSettings.guest != 1) {
            Refuse(s,
                   ":" + BoardSettings.name +
                       " needs a BBS handle as your nick and its password with PASS",
                   "no guests");
            return;
        }
        FinishRegistration(s);
        return;
    }
    // Comes before LineLogin so that a password sent over a plain connection isn't even checked
    // when the settings forbid it.
    if (PasswordRefused(s)) {
        Refuse(s,
               ":" + s.ircNick +
                   " is a BBS handle, and passwords are only taken over TLS here: port " +
                   std::to_string(BoardSettings.ircs_port),
               "use TLS");
        return;
    }
    // The callback may run before LineLogin returns (no password given) or later, when the check
    // is done. It therefore uses the session it is handed and captures nothing, as s may be gone
    // by then.
    LineLogin(s, HandleByUserId(id), s.ircPass, "irc", [](LineSession& session, int64_t userId) {
        if (userId == 0) {
            Refuse(session,
                   ":" + session.ircNick +
                       " is a BBS handle: give its password with PASS (your client's server "
                       "password)",
                   "password incorrect");
            return;
        }
        // The nick becomes the account's own spelling before the welcome, so a client's different
        // capitals don't carry over; FinishRegistration then checks this nick for duplicates.
        session.ircNick = IrcNickFromHandle(session.handle);
        FinishRegistration(session);
    });
}

// Callers supply the colon before any last parameter with spaces. Until a nick is set the target
// is "*", the protocol's placeholder.
void SendIrcNumeric(LineSession& session, const std::string& code, const std::string& text) {
    QueueReplyLine(session, ":" + Host() + " " + code + " " +
                                (session.ircNick.empty() ? std::string("*") : session.ircNick) +
                                " " + text);
}

// Accepts 1 to 30 ASCII letters, digits and the listed signs, with no digit or "-" in front:
// "Zed9" passes, "9Zed" doesn't. The casts to unsigned char are needed because the character tests
// are undefined for negative values.
bool IsValidIrcNick(const std::string& nick) {
    if (nick.empty() || nick.size() > 30) return false;
    if (std::isdigit(static_cast<unsigned char>(nick[0])) || nick[0] == '-') return false;
    for (char c : nick) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 128) return false;
        if (!std::isalnum(u) && std::string_view("-_[]\\`^{}|").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// Compares without regard to ASCII case and skips sessions that haven't registered. The map is
// ordered by connection, not by age, so openOrder picks the oldest match. The pointer stays valid
// only until that session is erased from LineSessions.
LineSession* FindIrcSessionByNick(const std::string& nick) {
    const std::string want = Lower(nick);
    LineSession* found = nullptr;
    for (auto& [connection, s] : LineSessions) {
        if (s.protocol != kLineProtocolIrc || !s.ircRegistered || Lower(s.ircNick) != want)
            continue;
        if (found == nullptr || s.openOrder < found->openOrder) found = &s;
    }
    return found;
}

// Nodes count from 1, which leaves 0 free to mean "none". Handles are compared in their nick form,
// so "big_al" finds the caller "Big Al".
int64_t CallerNodeByNick(const std::string& nick) {
    const std::string want = Lower(nick);
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        const Node& n = Nodes[i];
        if (n.inUse && !n.handle.empty() && Lower(IrcNickFromHandle(n.handle)) == want) return i;
    }
    return 0;
}

std::string IrcSessionPrefix(const LineSession& session) {
    return ":" + session.ircNick + "!" + session.ircUser + "@irc." + Host();
}

// Until this runs the handler pointers are null, and the session code ignores IRC lines.
void InstallIrcServer() {
    IrcLineHandler = HandleIrcLine;
    IrcQuitHandler = QuitIrcSession;
    IrcFanOutHandler = IrcFanOutWaits;
}

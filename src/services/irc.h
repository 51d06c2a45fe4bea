// The IRC server over the line framework: the line grammar, registration with a BBS handle
// or as a guest, the welcome burst and the commands that are not about channels
// (irc_server.cpp); the channels, which are the teleconference's rooms (irc_channels.cpp).
// Main thread only.
#pragma once
#include <string>

#include "services/line_sessions.h"

// A parsed IRC line: the verb upper-cased, the parameters before " :", the trailing text.
struct IrcLine {
    std::string verb;
    std::string params;    // the head after the verb, trimmed
    std::string first;     // the first field of params
    std::string trailing;  // after the first " :", empty when none
};
// False for a line that is empty once a client prefix and the spaces are gone.
bool ParseIrcLine(const std::string& line, IrcLine& out);

// One input line of an IRC session (installed as the framework's IrcLineHandler).
void HandleIrcLine(LineSession& session, const std::string& line);
void CompleteIrcRegistration(LineSession& session);
// ":<hostname> <code> <nick or *> <text>".
void SendIrcNumeric(LineSession& session, const std::string& code, const std::string& text);
bool IsValidIrcNick(const std::string& nick);
// The registered IRC session with that nick, ignoring case; null when none.
LineSession* FindIrcSessionByNick(const std::string& nick);
// The lowest node in use whose handle's nick is that nick, ignoring case; 0 when none.
int64_t CallerNodeByNick(const std::string& nick);
// ":<nick>!<user>@irc.<hostname>", the prefix of an IRC user's lines.
std::string IrcSessionPrefix(const LineSession& session);
// Sets the framework's IRC hooks to this server.
void InstallIrcServer();

// Channels.
std::string RoomFromChannel(const std::string& channel);
void IrcJoinCommand(LineSession& session, const IrcLine& line);
void JoinIrcChannel(LineSession& session, const std::string& item);
void IrcPartCommand(LineSession& session, const IrcLine& line);
bool PartIrcChannel(LineSession& session, const std::string& room, const std::string& reason,
                    bool quiet);
void IrcMessageCommand(LineSession& session, const IrcLine& line);
void RelayIrcMessage(LineSession& session, const std::string& verb, const std::string& target,
                     const std::string& text);
void SendIrcNames(LineSession& session, const std::string& room);
void IrcNamesCommand(LineSession& session, const IrcLine& line);
void IrcWhoCommand(LineSession& session, const IrcLine& line);
void IrcListCommand(LineSession& session);
void QuitIrcSession(LineSession& session, const std::string& reason);
// Whether what the session said to rooms and members still waits for a member who reads
// (installed as the framework's IrcFanOutHandler).
bool IrcFanOutWaits(LineSession& session);

// NNTP, POP3, SMTP and IRC sessions. Until the services are built the session map stays empty
// and the pumps do nothing; the teleconference already speaks to IRC sessions through it.
// Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/net.h"

constexpr int64_t kLineProtocolIrc = 4;

struct LineSession {
    Connection connection = 0;
    int64_t protocol = 0;
    int64_t registered = 0;  // IRC registration finished
    std::string nick;
    std::set<std::string> rooms;  // joined room names, without "#"
    std::string output;           // queued bytes to send
};
// Keyed by connection.
extern std::map<Connection, LineSession> LineSessions;

// Appends the text and CR LF to the session's output.
void QueueReplyLine(LineSession& session, const std::string& text);
// Spaces become "_", characters other than letters, digits and -_[]\`^{}| are dropped, at most
// 30 characters.
std::string IrcNickFromHandle(const std::string& handle);

// Sends queued output and applies idle rules.
void PumpLineSessions();
// Moves the bytes of STARTTLS relay legs.
void PumpStartTlsRelays();

// The session map and its two shared helpers; the pumps are empty until the services are built.
#include "services/line_sessions.h"

#include <cctype>

std::map<Connection, LineSession> LineSessions;

void QueueReplyLine(LineSession& session, const std::string& text) {
    session.output += text;
    session.output += "\r\n";
}

std::string IrcNickFromHandle(const std::string& handle) {
    std::string nick;
    for (char c : handle) {
        if (nick.size() >= 30) break;
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == ' ')
            nick += '_';
        else if (u < 128 && (std::isalnum(u) ||
                             std::string_view("-_[]\\`^{}|").find(c) != std::string_view::npos))
            nick += c;
    }
    return nick;
}

void PumpLineSessions() {}
void PumpStartTlsRelays() {}

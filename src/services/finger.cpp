// The finger service: who is on, or what the board tells about one of its callers; and the
// who-is-on text that gopher and gemini serve too.
#include <cstdio>

#include "accounts/lists.h"
#include "core/database.h"
#include "core/log.h"
#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "services/gopher.h"
#include "services/request_sessions.h"

// Walks the nodes from 1 up to the lower of the configured maximum and the last node number. The
// widths match the heading: 4 for the number, 20 for the handle and 9 for the interface, with two
// spaces between, so "Doing" starts after 39 characters.
std::string WhoIsOnText() {
    std::string out = BoardSettings.name + " - " + LocalDateTimeText(NowSeconds()) + "\n\n";
    out += "Node  Who                   Via        Doing\n";
    bool anyone = false;
    for (int64_t i = 1; i <= BoardSettings.max_nodes && i <= LastNodeNumber(); ++i) {
        const Node& n = Nodes[i];
        if (!n.inUse) continue;
        anyone = true;
        char number[24];
        std::snprintf(number, sizeof number, "%4lld", static_cast<long long>(i));
        out += std::string(number) + "  " +
               FitChars(n.handle.empty() ? "(logging in)" : n.handle, 20) + "  " +
               FitChars(n.iface, 9) + "  " + NodeActivityText(i) + "\n";
    }
    if (!anyone) out += "      Nobody's on just now.\n";
    return out;
}

// A leading /W, the finger protocol's switch for a longer answer, is dropped and changes nothing:
// "/W ann" asks for "ann", and "/W" alone leaves an empty query, which gets the who-is-on list.
void AnswerFinger(RequestSession& session, const std::string& line) {
    std::string query = TrimSpaces(line);
    if (query.size() >= 2 && query[0] == '/' && (query[1] == 'W' || query[1] == 'w'))
        query = TrimSpaces(query.substr(2));
    if (query.empty()) {
        SendTextAnswer(session, WhoIsOnText());
        return;
    }
    const int64_t id = UserIdByHandle(query);
    UserRow u;
    // Id 0 stands for an unknown handle; a row that fails to load gets the same answer.
    if (id == 0 || !LoadUserRow(id, u)) {
        SendTextAnswer(session,
                       "There's nobody called " + query + " on " + BoardSettings.name + ".\n");
        return;
    }
    std::string out = "Handle:   " + u.handle + "\n";
    if (!u.location.empty()) out += "From:     " + u.location + "\n";
    out += "Joined:   " + LogDateText(u.created) + "\n";
    if (u.lastcall != 0) out += "Last on:  " + LocalDateTimeText(u.lastcall) + "\n";
    out += "Calls:    " + std::to_string(u.calls) + "\n";
    out += "Posts:    " + std::to_string(u.posts) + "\n";
    // Doesn't stop at the first match, so a user on two nodes gets two lines.
    for (int64_t i = 1; i <= BoardSettings.max_nodes && i <= LastNodeNumber(); ++i)
        if (Nodes[i].inUse && Nodes[i].userId == id)
            out += "On now:   node " + std::to_string(i) + ", " + NodeActivityText(i) + "\n";
    SendTextAnswer(session, out);
}

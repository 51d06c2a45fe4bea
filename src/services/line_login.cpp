// The line services' log-in: the BBS handle (or the handle with "_" for its spaces) and the
// password, checked off the loop by the board's one password check.
#include <string>

#include "accounts/passwords.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "services/line_sessions.h"
#include "terminal/bans.h"

namespace {

// Besides logging, counts the failure against the client's address.
void LoginFailed(const std::string& word, const std::string& name, const std::string& peer) {
    LogLine(word + ": wrong handle or password ('" + name + "') from " + peer);
    CountAddressFailure(peer);
}

}  // namespace

bool PasswordRefused(const LineSession& session) {
    return BoardSettings.plain_passwords == 0 && session.tls == 0;
}

// Reports only through then, which may run before this returns or after the password check, so
// callers must not rely on either order.
void LineLogin(LineSession& session, const std::string& name, const std::string& password,
               const std::string& word, LoginThen then) {
    const std::string trimmed = TrimSpaces(name);
    int64_t id = UserIdByHandle(trimmed);
    if (id == 0 && trimmed.find('_') != std::string::npos) {
        std::string spaced = trimmed;
        for (char& c : spaced)
            if (c == '_') c = ' ';
        id = UserIdByHandle(spaced);
    }
    // Without an account or a password there is nothing to check, so it fails at once and
    // loginPending is never set.
    if (id == 0 || password.empty()) {
        ++session.failures;
        LoginFailed(word, name, session.peer);
        then(session, 0);
        return;
    }
    session.loginPending = 1;
    // The answer may come after the session has ended, so the callback keeps the key and a copy of
    // the address, not the reference.
    const Connection connection = session.connection;
    const std::string peer = session.peer;
    StartLoginPasswordCheck(
        id, password, peer,
        [connection, id, name, word, peer, then = std::move(then)](bool ok, bool) {
            auto it = LineSessions.find(connection);
            // Stands before the session lookup so that a failure counts even if the client has
            // hung up.
            if (!ok) LoginFailed(word, name, peer);
            if (it == LineSessions.end()) return;
            LineSession& s = it->second;
            s.loginPending = 0;
            if (ok) {
                s.userId = id;
                s.handle = HandleByUserId(id);
                s.level = QueryInt("SELECT level FROM users WHERE id = :id", {{":id", id}});
                LogLine(word + ": " + s.handle + " logged in from " + peer);
                AddUserStat(id, "inet", 1);
            } else {
                ++s.failures;
            }
            // Runs before the resume, so the lines held during the check meet the new log-in
            // state.
            then(s, ok ? id : 0);
            ResumeLineSession(s);
        });
}

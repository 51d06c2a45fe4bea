// The net users of net_players.h.
#include "games/boardgames/net_players.h"

#include "core/database.h"
#include "core/text.h"
#include "federation/orvlink.h"
#include "platform/clock.h"

int64_t NetPlayerId(const std::string& name) {
    const size_t at = name.find('@');
    if (at == std::string::npos) return 0;
    // The split is at the first "@", so "ann@Here" looks up "ann" among this board's own users,
    // and a local name never leads to an insert.
    if (LowerAscii(name.substr(at + 1)) == LowerAscii(OrvlinkSettings.name))
        return UserIdByHandle(name.substr(0, at));
    const int64_t id = UserIdByHandle(name);
    if (id) return id;
    // The whole name is the handle, so the lookup above finds this row the next time instead of
    // adding a second.
    if (!ExecSql("INSERT INTO users(handle, pass, level, net, created) VALUES(:h, '!', 0, 1, :now)",
                 {{":h", name}, {":now", NowSeconds()}}))
        return 0;
    return LastInsertId();
}

std::string NetDisplayName(int64_t userId) {
    const std::string handle = HandleByUserId(userId);
    // A net user's handle already carries its board, so "bob@Other" comes back unchanged.
    return handle.find('@') == std::string::npos ? handle + "@" + OrvlinkSettings.name : handle;
}

int64_t IsNetUser(int64_t userId) {
    return QueryInt("SELECT net FROM users WHERE id = :id", {{":id", userId}}) == 1 ? 1 : 0;
}

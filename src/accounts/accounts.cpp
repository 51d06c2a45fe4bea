// CreateUser and RecordCall.
#include "accounts/accounts.h"

#include "accounts/passwords.h"
#include "core/database.h"
#include "core/log.h"
#include "platform/clock.h"
#include "terminal/bans.h"

// Stores new accounts and calls, each inside a savepoint that counts only once Commit succeeds.
// CreateUser hashes the password and hands over to CreateUserWithHash, which inserts the row and,
// on an empty board, may raise it to sysop. A return before Commit gives up everything written
// since Begun.
int64_t CreateUser(const std::string& handle, const std::string& password,
                   const std::string& location, int64_t level, const std::string& address) {
    return CreateUserWithHash(handle, HashPassword(password), location, level, address);
}

int64_t CreateUserWithHash(const std::string& handle, const std::string& hash,
                           const std::string& location, int64_t level, const std::string& address) {
    if (hash.empty()) {
        LogLine("accounts: could not hash the password for " + handle);
        return 0;
    }
    // The row and the first account's sysop level go in together, or neither does.
    SqlSavepoint unit("create_user");
    if (!unit.Begun()) return 0;
    if (!ExecSql("INSERT INTO users(handle, pass, location, level, created) "
                 "VALUES(:h, :p, :l, :lv, :now)",
                 {{":h", handle},
                  {":p", hash},
                  {":l", location},
                  {":lv", level},
                  {":now", NowSeconds()}}))
        return 0;
    const int64_t id = LastInsertId();
    if (id <= 0) return 0;
    bool notMadeSysop = false;
    // Counted after the insert, so 1 means the new row is the only account. If one was there
    // before, the count is 2 and the level passed in stands.
    if (QueryInt("SELECT COUNT(*) FROM users") == 1) {
        if (IsLocalAddress(address)) {
            if (!SetUserInt(id, "level", 100)) return 0;
        } else {
            // Only remembered here: the log line waits for the commit, so it never tells of an
            // account that was not stored.
            notMadeSysop = true;
        }
    }
    if (!unit.Commit()) return 0;
    if (notMadeSysop)
        LogLine("the first user, " + handle + ", joined from " + address +
                ": not made sysop (set one up at /setup)");
    return id;
}

bool RecordCall(int64_t userId, const std::string& name, int64_t nodeNumber,
                const std::string& iface) {
    SqlSavepoint unit("record_call");
    // The chain stops at the first failure, so Commit is reached only when both the row and the
    // counter were written.
    return unit.Begun() &&
           ExecSql(
               "INSERT INTO callers(user, name, node, iface, at) VALUES(:u, :n, :node, :i, :now)",
               {{":u", userId},
                {":n", name},
                {":node", nodeNumber},
                {":i", iface},
                {":now", NowSeconds()}}) &&
           AddToStat("calls", 1) && unit.Commit();
}

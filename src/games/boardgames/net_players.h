// Players from other boards of the live network: each is a users row of its own (pass "!",
// level 0, net 1) named "handle@BBS", made the first time that name plays or visits here.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

// The local user when the name's board part is this board's network name (ignoring case);
// otherwise the net user of the whole name, made when missing. 0 when the name has no "@"
// (or the row can't be made).
int64_t NetPlayerId(const std::string& name);
// The user's handle, with "@" and this board's network name added when it holds no "@".
std::string NetDisplayName(int64_t userId);
// 1 for a net user, else 0.
int64_t IsNetUser(int64_t userId);

// Making accounts (the first local one becomes the sysop) and the list of callers. Each is
// one unit of writes: all of its rows are stored or none, and a failure is the result (0 or
// false), never a success.
#pragma once
#include <cstdint>
#include <string>

// Inserts a users row with the password stored as a bcrypt hash. The new id, 0 on failure
// (the handle taken in any case, or a database error), leaving no row.
int64_t CreateUser(const std::string& handle, const std::string& password,
                   const std::string& location, int64_t level, const std::string& address);
// CreateUser with the password already hashed (made off the loop thread: StartPasswordHash);
// an empty hash is a failure.
int64_t CreateUserWithHash(const std::string& handle, const std::string& hash,
                           const std::string& location, int64_t level, const std::string& address);
// One callers row for a call that got in, and the board counter "calls" + 1.
bool RecordCall(int64_t userId, const std::string& name, int64_t nodeNumber,
                const std::string& iface);

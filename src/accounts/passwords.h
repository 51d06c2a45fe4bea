// The one password check of every way into the board (terminal, SSH, web, line services),
// with a rest for an account after too many wrong passwords, and the two stored forms of a
// password: a bcrypt hash ("$2b$", cost 10) or, for imported accounts, "U:" and the bcrypt hash
// of the upper-cased password.
// Invariants: AccountFailures maps a user id (decimal) to "count|first-failure seconds"; an
// entry goes on a right password or when found older than 900 seconds. Main thread only;
// the bcrypt work of the Start... entries runs on the worker pool (platform/work_pool.h).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

// bcrypt's cost for every hash the board stores.
constexpr int kBcryptCost = 10;

// Set by the last CheckLoginPassword when it refused because the account rests (no password
// was compared); cleared at the start of every call.
extern bool accountRests;
extern std::map<std::string, std::string> AccountFailures;

// True when the password is right. Counts wrong ones per account and refuses, while the
// account rests, every try from an address outside [security] allow. Runs bcrypt on the
// calling thread (about 70 ms): tools and tests; log-ons use StartLoginPasswordCheck.
bool CheckLoginPassword(int64_t userId, const std::string& password, const std::string& address);

// The one log-on check for every door (terminal, SSH, web, line services): the same rule and
// the same per-account count as CheckLoginPassword, with bcrypt on a worker. `then` runs later
// on the loop thread, from the main loop's TakeWorkAnswers, never inside this call: ok when
// the password is right; rests when the account rests and nothing was compared (user 0 or an
// empty password gives false for both). The account's count is kept whatever `then` does, so a
// caller who hangs up meanwhile still has the try counted; `then` itself must find out
// whether the one who asked is still there. The caller logs and reports its own failures
// (CountAddressFailure), as with CheckLoginPassword.
using LoginVerdict = std::function<void(bool ok, bool rests)>;
void StartLoginPasswordCheck(int64_t userId, const std::string& password,
                             const std::string& address, LoginVerdict then);
// A new hash as HashPassword makes it, made on a worker; `then` gets it (empty when it could
// not be made) later on the loop thread, as above.
void StartPasswordHash(const std::string& password, std::function<void(std::string hash)> then);
// True when the password matches the account's stored value, in either form.
bool CheckPassword(int64_t userId, const std::string& password);

// A new "$2b$10$..." hash with a random salt; empty when it could not be made. Another cost
// (4 to 31) only for benchmarks and tests that need a cheap hash the checks still accept.
std::string HashPassword(const std::string& password, int cost = kBcryptCost);
// True when the hash is a well-formed "$2?$nn$" bcrypt hash of the password.
bool BcryptMatches(const std::string& password, const std::string& hash);

// Forgets every account's failures and the flag (tests).
void ResetAccountFailures();

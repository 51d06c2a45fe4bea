// The one password check of every way into the board (terminal, SSH, web, line services),
// with a rest for an account after too many wrong passwords, and the two stored forms of a
// password: a bcrypt hash ("$2b$", cost 10) or, for imported accounts, "U:" and the bcrypt hash
// of the upper-cased password.
// Invariants: AccountFailures maps a user id (decimal) to "count|first-failure seconds"; an
// entry goes on a right password or when found older than 900 seconds. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

// Set by the last CheckLoginPassword when it refused because the account rests (no password
// was compared); cleared at the start of every call.
extern bool accountRests;
extern std::map<std::string, std::string> AccountFailures;

// True when the password is right. Counts wrong ones per account and refuses, while the
// account rests, every try from an address outside [security] allow.
bool CheckLoginPassword(int64_t userId, const std::string& password, const std::string& address);
// True when the password matches the account's stored value, in either form.
bool CheckPassword(int64_t userId, const std::string& password);

// A new "$2b$10$..." hash with a random salt; empty when it could not be made.
std::string HashPassword(const std::string& password);
// True when the hash is a well-formed "$2?$nn$" bcrypt hash of the password.
bool BcryptMatches(const std::string& password, const std::string& hash);

// Forgets every account's failures and the flag (tests).
void ResetAccountFailures();

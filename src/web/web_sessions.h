// What the web BBS and the sysop panel share: the logged-in browser record (each side keeps
// its own map of them, with its own cookie), the random tokens that name sessions and forms,
// and WebLoginFailures, the wrong-login count by address that both logins read and write.
// Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

struct WebSession {
    int64_t userId = 0;
    std::string handle;
    int64_t level = 0;
    std::string formToken;  // 24 characters, the hidden field f of every POST form
    int64_t expires = 0;
};

// Session token → session: the web BBS's map (cookie ovbbs) and the sysop panel's own (cookie
// ovsysop), so a session of one opens nothing at the other.
extern std::map<std::string, WebSession> BbsSessions;
extern std::map<std::string, WebSession> SysopSessions;
// Ends every web BBS and panel session of the user (a deleted or merged account).
void EndUserWebSessions(int64_t userId);

// Address text → count + "|" + the unix second of the first failure.
extern std::map<std::string, std::string> WebLoginFailures;

constexpr int kSessionTokenLength = 32;
constexpr int kFormTokenLength = 24;

// Characters of a-z and 0-9 drawn uniformly from the cryptographic random source; "" when the
// source fails.
std::string RandomWebToken(int length);

// The address's wrong logins still counted at now: an entry whose first failure is more than
// 600 s old is removed and counts 0.
int64_t LoginFailureCount(const std::string& address, int64_t now);
// One more wrong login from the address (the first one starts its 600 s).
void CountLoginFailure(const std::string& address, int64_t now);
// Whether the address is refused further tries (5 wrong logins within 600 s of the first).
bool LoginFailuresRefuse(const std::string& address, int64_t now);
// Drops entries older than 600 s; answers are the same with or without a sweep.
void SweepLoginFailures(int64_t now);

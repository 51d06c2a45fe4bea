// The web BBS's sessions and its login: finding the session a cookie names (sliding its
// expiry by a week and reading the level again), the login form and the login itself, with
// the shared wrong-login count by address. The password check runs on the worker pool, so the
// answer to a login goes out from a later pass of the main loop.
// Invariants: a session in BbsSessions whose expiry has passed is never used; it is removed
// when it is presented or swept. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "web/web_sessions.h"

struct HttpConnection;

constexpr int64_t kBbsSessionSeconds = 604800;

// The session of the cookie's token at now, its level read again and its expiry moved on;
// null when there is none (an expired one is removed).
WebSession* FindBbsSession(const std::string& token, int64_t now);
// Drops expired sessions and stale wrong-login entries; no answer changes by it.
void SweepBbsSessions(int64_t now);
// The login cookie line, and the one that clears it; "; Secure" over HTTPS.
std::string BbsLoginCookie(const std::string& token, bool secure);
std::string BbsLogoutCookie(bool secure);

void SendBbsLoginForm(HttpConnection& http, const std::string& message, const std::string& back);
// The POST of the login form (fields u, p and back).
void LogInWebBbs(HttpConnection& http, const std::string& peerAddress);
// Where a right login goes: back when it is under /bbs/ and holds no control, else /bbs.
std::string LoginLocation(const std::string& back);

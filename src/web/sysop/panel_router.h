// The sysop panel under /sysop: the router with its tables of pages and actions, the panel's
// own sessions (cookie ovsysop, an hour after the last request, the level read again at every
// request) and its login. Every POST but the login carries the session's form token.
// Main thread only.
#pragma once
#include <string>

#include "web/web_sessions.h"

struct HttpConnection;
struct HttpRequest;

void RouteSysopPanel(HttpConnection& http, const HttpRequest& req);
// The POST /sysop/login form.
void LogInSysopPanel(HttpConnection& http, const std::string& peerAddress);
// The login page; an empty message shows no refusal line.
void SendSysopLoginForm(HttpConnection& http, const std::string& message);
// The Set-Cookie line of a new panel session; "; Secure" when it came over HTTPS.
std::string SysopCookieLine(const std::string& token, bool secure);

// The web BBS under /bbs: every request finds its session from the ovbbs cookie, logins and
// logouts are handled, every POST must carry the session's form token, the small actions
// (follow, react, delete a mail) are answered here and the pages and writing actions are
// dispatched by two tables. Nothing under /bbs but the login opens without a session.
// Main thread only.
#pragma once
#include <string>

#include "web/web_sessions.h"

struct HttpConnection;
struct HttpRequest;

void RouteWebBbs(HttpConnection& http, const HttpRequest& req);

// The small actions of the POST table; each gives the location to go to.
std::string FollowFromWeb(const WebSession& session, const HttpConnection& http);
std::string ReactFromWeb(const WebSession& session, const HttpConnection& http);

// The web BBS under /bbs: members' sessions, logins and pages.
#pragma once

struct HttpConnection;
struct HttpRequest;

void RouteWebBbs(HttpConnection& http, const HttpRequest& req);

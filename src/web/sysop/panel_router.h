// The sysop panel under /sysop: its own sessions, login, pages and actions.
#pragma once

struct HttpConnection;
struct HttpRequest;

void RouteSysopPanel(HttpConnection& http, const HttpRequest& req);

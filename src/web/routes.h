// Routing one whole request: the head parsed into an HttpRequest, the route table walked in
// its fixed order (exact, case-sensitive tests; the first that matches answers), and the small
// answers kept here: a page's .tti file, the jump to the online editor, download links, public
// files, the favicon and the refusals. Main thread only.
#pragma once
#include <string>
#include <string_view>

struct HttpConnection;

struct HttpRequest {
    std::string method, target, path, query, cookie, upgrade, webSocketKey, webSocketProtocol, head;
};

// The head of the received bytes (up to the blank line, a zero byte ends it) as a request.
HttpRequest ParseHttpRequest(std::string_view received);
// Segment n (from 1) of the path split at "/"; "" beyond the end.
std::string PathSegment(std::string_view path, int n);
// A Content-Disposition file name: the path's last part without controls, quotes and
// backslashes, so it can neither end the header nor add one.
std::string DispositionName(std::string_view path);
void RouteRequest(HttpConnection& http);
// RouteRequest, giving the number (1 to 30) of the table row that answered: rows whose pages
// answer alike can still be told apart.
int RouteRequestRow(HttpConnection& http);

inline constexpr const char* kNotFoundPage = "<h1>404</h1><p>No such page. <a href=/>Orvik</a></p>";

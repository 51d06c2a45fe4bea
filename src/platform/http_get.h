// One blocking HTTP or HTTPS GET over libcurl, for worker threads (the feeds' fetches) that may
// wait: a time-out and a cap on the body, giving the body, the status and an error text of that
// one request. Safe on any thread once InitHttpClient (http_client.h) has run at start-up.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct HttpAnswer {
    std::string body;
    int64_t status = 0;  // 0 when no whole answer came
    std::string error;   // empty when the server answered
};

// One GET. Redirects are followed at most five times and only to http or https addresses;
// certificates are checked. The url's own address may be anything (the caller chose it), but
// a redirect is followed only to a public address (IsPublicAddress, http_client.h), checked on
// the address each later hop actually connects to: a refused hop fails the request with no
// body, an error naming the address, and the status of the redirect that led there. A body
// longer than maxBytes fails the request: no body, and the error says why (the status stays,
// as the server did answer).
HttpAnswer HttpGet(const std::string& url, int64_t timeoutMs, int64_t maxBytes);

// Tests: asked before every socket HttpGet would open, with the address, whether the hop
// follows a redirect and whether the address rule allows it; a socket is opened only when
// the rule allows it and the watch returns true. Set it before requests start and clear it
// after they end.
using HttpGetSocketWatch =
    std::function<bool(const std::string& address, bool redirected, bool allowed)>;
void SetHttpGetSocketWatchForTests(HttpGetSocketWatch watch);

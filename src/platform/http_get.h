// One blocking HTTP or HTTPS GET over libcurl, for worker threads (the feeds' fetches) that may
// wait: a time-out and a cap on the body, giving the body, the status and an error text of that
// one request. Safe on any thread once InitHttpClient (http_client.h) has run at start-up.
#pragma once
#include <cstdint>
#include <string>

struct HttpAnswer {
    std::string body;
    int64_t status = 0;  // 0 when no whole answer came
    std::string error;   // empty when the server answered
};

// One GET. Redirects are followed at most five times and only to http or https addresses;
// certificates are checked. A body longer than maxBytes fails the request: no body, and
// the error says why (the status stays, as the server did answer).
HttpAnswer HttpGet(const std::string& url, int64_t timeoutMs, int64_t maxBytes);

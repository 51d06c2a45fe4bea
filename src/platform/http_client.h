// The HTTP and HTTPS client over libcurl: one blocking GET with a time-out and a cap on the
// body, giving the body, the status and an error text of that one request. Safe on any thread
// once SetUpHttpClient has run (start-up, before any thread is made).
#pragma once
#include <cstdint>
#include <string>

struct HttpAnswer {
    std::string body;
    int64_t status = 0;  // 0 when no whole answer came
    std::string error;   // empty when the server answered
};

// libcurl's global set-up; only the first call does anything.
void SetUpHttpClient();
// One GET. Redirects are followed at most five times and only to http or https addresses;
// certificates are checked. A body longer than maxBytes fails the request: no body, and
// the error says why (the status stays, as the server did answer).
HttpAnswer HttpGet(const std::string& url, int64_t timeoutMs, int64_t maxBytes);

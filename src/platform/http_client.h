// Outgoing HTTP requests that never hold the main loop: a request is handed to one worker thread
// running libcurl's multi interface and polled later through its handle. Certificates are
// checked, redirects are not followed, a connect gives up after 30 s and an answer over 1 MiB
// fails. Unless internal addresses are let through (tests only), only https goes out, and only
// to public addresses, checked on the address actually connected to.
// The handle is shared with the worker; the main thread reads it only once it has ended.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class HttpRequestState { Running = 0, Finished = 1, Failed = 2 };

struct HttpClientRequest {
    std::string method, url, body;
    std::vector<std::string> headers;  // "Name: value"
    // Set by the worker once the answer (or failure) is whole; status and answer stay as they
    // are afterwards.
    std::atomic<int> state{0};
    long status = 0;
    std::string answer;
    std::atomic<bool> cancelled{false};
};
using HttpRequestHandle = std::shared_ptr<HttpClientRequest>;

// The global libcurl set-up; start-up calls it once before any thread runs.
void InitHttpClient();
// Ends the worker (at exit; pending requests fail).
void StopHttpClient();
// Starts the request and returns at once.
HttpRequestHandle StartHttpRequest(const std::string& method, const std::string& url,
                                   const std::string& body,
                                   const std::vector<std::string>& headers);
HttpRequestState RequestState(const HttpRequestHandle& request);
// Stops a running request; the worker lets it go (it ends as failed).
void CancelHttpRequest(const HttpRequestHandle& request);

// True for an address text (IPv4 or IPv6) that is not loopback, private, link-local,
// unique-local, unspecified, multicast or reserved; IPv4-mapped forms are judged as IPv4.
// False for text that is no address.
bool IsPublicAddress(const std::string& address);
// The address libcurl is about to connect to, as text; "" for a family other than IPv4 and IPv6.
struct curl_sockaddr;
std::string CurlAddressText(const curl_sockaddr& address);
// Lets http and internal addresses through (the end-to-end tests only).
void SetHttpInternalAllowed(bool allowed);
bool HttpInternalAllowed();

// Tests: requests go to this function instead of the network while it is set.
using HttpStartHook = std::function<void(const HttpRequestHandle&)>;
void SetHttpStartHookForTests(HttpStartHook hook);

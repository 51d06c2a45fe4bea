// HttpGet through libcurl: every request has its own handle and error buffer, so status and
// error text never come from state another thread shares. The address rule for redirects is
// applied twice: when a socket is opened (before any connect) and, for a connection libcurl
// reuses, just before each request goes out on it.
#include "platform/http_get.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <vector>

#include "platform/http_client.h"

namespace {

HttpGetSocketWatch SocketWatch;

// What one request's hops met: the address a redirect was refused at, and the status of the
// answer that redirected there.
struct HopGuard {
    CURL* curl = nullptr;
    std::string refused;
    long redirectStatus = 0;
};

bool Redirected(CURL* curl) {
    long count = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &count);
    return count > 0;
}

void Refuse(HopGuard& guard, const std::string& address) {
    if (guard.refused.empty()) guard.refused = address;
    if (guard.redirectStatus == 0)
        curl_easy_getinfo(guard.curl, CURLINFO_RESPONSE_CODE, &guard.redirectStatus);
}

// The first hop goes where the url says; a later one only to a public address, judged on the
// resolved address before the socket exists, so nothing is ever sent to a refused one.
curl_socket_t OpenHopSocket(void* user, curlsocktype, curl_sockaddr* address) {
    HopGuard& guard = *static_cast<HopGuard*>(user);
    const std::string text = CurlAddressText(*address);
    const bool redirected = Redirected(guard.curl);
    bool allowed = !redirected || IsPublicAddress(text);
    if (!allowed) Refuse(guard, text.empty() ? "an address of another kind" : text);
    if (SocketWatch && !SocketWatch(text, redirected, allowed)) allowed = false;
    if (!allowed) return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype, address->protocol);
}

// A redirect to the host of an earlier hop may reuse its connection and open no socket: the
// rule is checked again on the connection's address before the request is sent.
int CheckHopBeforeRequest(void* user, char* primaryIp, char*, int, int) {
    HopGuard& guard = *static_cast<HopGuard*>(user);
    if (!Redirected(guard.curl) || IsPublicAddress(primaryIp)) return CURL_PREREQFUNC_OK;
    Refuse(guard, primaryIp);
    return CURL_PREREQFUNC_ABORT;
}

// The answer as it comes, in the pieces libcurl hands over, joined once it is whole: a body
// cut off at the cap never costs more memory than the cap.
struct Sink {
    std::vector<std::string> pieces;
    int64_t size = 0;
    int64_t maxBytes = 0;
    bool tooLong = false;
};

size_t TakeBytes(char* data, size_t size, size_t count, void* user) {
    Sink& sink = *static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink.size + static_cast<int64_t>(n) > sink.maxBytes) {
        sink.tooLong = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    sink.pieces.emplace_back(data, n);
    sink.size += static_cast<int64_t>(n);
    return n;
}

}  // namespace

HttpAnswer HttpGet(const std::string& url, int64_t timeoutMs, int64_t maxBytes) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        answer.error = "the request could not be made";
        return answer;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    HopGuard guard;
    guard.curl = curl;
    Sink sink;
    sink.maxBytes = maxBytes;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Orvik");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, TakeBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenHopSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &guard);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, CheckHopBeforeRequest);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &guard);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!guard.refused.empty()) {
        // The server answered with the redirect; asking again would only be sent there again.
        answer.status = guard.redirectStatus;
        answer.error = "redirected to " + guard.refused + ", which isn't a public address";
    } else if (sink.tooLong) {
        // The server answered; asking again would only bring the same flood.
        answer.status = status;
        answer.error = "the answer is larger than " + std::to_string(maxBytes >> 20) + " MiB";
    } else if (result != CURLE_OK) {
        answer.error = errorText[0] != 0 ? errorText : curl_easy_strerror(result);
    } else {
        answer.status = status;
        answer.body.reserve(static_cast<size_t>(sink.size));
        for (const std::string& piece : sink.pieces) answer.body += piece;
    }
    curl_easy_cleanup(curl);
    return answer;
}

void SetHttpGetSocketWatchForTests(HttpGetSocketWatch watch) {
    SocketWatch = std::move(watch);
}

// HttpGet through libcurl: every request has its own handle and error buffer, so status and
// error text never come from state another thread shares.
#include "platform/http_get.h"

#include <curl/curl.h>

#include <vector>

namespace {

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
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (sink.tooLong) {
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

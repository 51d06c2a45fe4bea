// HTTP connections: admission, reading one request, writing and sending its one answer.
// Invariants: a record is in WebConnections from its accept to its close or upgrade; an
// answered record takes no more input; a record is closed only once its answer has left the
// socket layer's queue too (or it timed out). Input grows by a margin, so small arrivals do not
// grow it each time, and the limits are tested only when it must grow.
#include "web/web_server.h"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "platform/clock.h"
#include "terminal/bans.h"
#include "terminal/listeners.h"
#include "web/routes.h"

std::map<std::string, HttpConnection> WebConnections;

namespace {

constexpr int64_t kFirstInput = 8192;
constexpr int64_t kGrowMargin = 65536;
constexpr int64_t kMaxHeadGrowth = 65536;
constexpr int64_t kMaxRequest = 16842752;
constexpr int64_t kMaxBody = 16777216;
constexpr int64_t kSendPerPass = 65536;
// A file handed to the socket by the kernel costs the loop no copy: more of it a pass, in
// pieces large enough to keep a fast reader's socket full. All file answers together hand
// over at most kFilesPerPass a pass, so many downloads at once still make a short pass.
constexpr int64_t kSendFilePerPass = 1048576;
constexpr int64_t kFilesPerPass = 16 * 1048576;
constexpr int64_t kUnansweredMs = 30001;
// An answered connection whose peer has stopped reading: nothing of it left for this long.
constexpr int64_t kStalledAnswerMs = 60000;

std::set<std::string> RefusedAddresses;
// What file answers may still hand over in this pass, and the connection the next pass starts
// with (where the last one's share ran out), so every answer gets its turn.
int64_t FileBytesLeftThisPass = 0;
std::string PumpFrom;

std::string Key(Connection connection) {
    return std::to_string(connection);
}

HttpConnection* Find(Connection connection) {
    auto it = WebConnections.find(Key(connection));
    return it == WebConnections.end() ? nullptr : &it->second;
}

void TooMuch(HttpConnection& http) {
    SendHttpText(http, "413 Content Too Large", "text/plain", "Too much.", "");
}

constexpr int64_t kConflictingLengths = INT64_MIN;

// The Content-Length of the head (leading digits after an optional sign; none: 0). Two that
// differ give kConflictingLengths: a proxy in front may have read the other one, so the body's
// end would be in doubt (request smuggling).
int64_t ContentLength(std::string_view head) {
    int64_t length = 0;
    bool seen = false;
    size_t start = head.find("\r\n");
    while (start != std::string_view::npos) {
        start += 2;
        size_t end = head.find("\r\n", start);
        std::string_view line =
            head.substr(start, end == std::string_view::npos ? end : end - start);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            if (LowerAscii(TrimSpaces(line.substr(0, colon))) == "content-length") {
                const int64_t value = LeadingInteger(TrimSpaces(line.substr(colon + 1)));
                if (seen && value != length) return kConflictingLengths;
                length = value;
                seen = true;
            }
        }
        start = end;
    }
    return length;
}

// Moves the next slice of a file answer into the output buffer; false at its end or on a
// read error (the answer is then cut short and the connection closes).
bool RefillFromFile(HttpConnection& http) {
    if (!http.file || http.fileLeft <= 0) return false;
    http.outputBuffer.resize(static_cast<size_t>(std::min(http.fileLeft, kSendPerPass)));
    const ssize_t got = pread(fileno(http.file), http.outputBuffer.data(), http.outputBuffer.size(),
                              static_cast<off_t>(http.fileOffset));
    if (got <= 0) {
        http.fileLeft = 0;
        return false;
    }
    http.outputBuffer.resize(static_cast<size_t>(got));
    http.outputLength = static_cast<int64_t>(got);
    http.outputSent = 0;
    http.fileLeft -= got;
    http.fileOffset += got;
    return true;
}

// The file part of an answer straight from the file to a plain socket; false when this
// connection must copy it instead (TLS), so the caller goes on with RefillFromFile.
bool SendFileSome(HttpConnection& http, int64_t now) {
    while (http.fileLeft > 0) {
        const int64_t budget =
            std::min(kSendFilePerPass - http.fileSentThisPass, FileBytesLeftThisPass);
        if (budget <= 0) return true;
        const int64_t n = std::min(http.fileLeft, budget);
        const int64_t took = OfferConnectionFile(http.connection, fileno(http.file),
                                                 http.fileOffset, static_cast<size_t>(n));
        if (took == kFileNotOffered) return false;
        if (took < 0) {
            // Broken, or the file ends sooner than it did: cut short, the connection closes.
            http.fileLeft = 0;
            return true;
        }
        if (took == 0) {
            http.stalled = true;
            return true;
        }
        http.fileOffset += took;
        http.fileLeft -= took;
        http.fileSentThisPass += took;
        FileBytesLeftThisPass -= took;
        http.lastProgressMs = now;
        if (took < n) {
            http.stalled = true;
            return true;
        }
    }
    return true;
}

bool AnswerLeft(const HttpConnection& http) {
    return http.outputSent < http.outputLength || (http.file && http.fileLeft > 0);
}

// Sends the pass's share; true when the whole answer has left the server.
bool SendSome(HttpConnection& http, int64_t now) {
    int64_t budget = kSendPerPass;
    http.stalled = false;
    http.fileSentThisPass = 0;
    while (budget > 0) {
        if (http.outputSent >= http.outputLength && http.file && http.fileLeft > 0 &&
            !http.copyFile) {
            if (SendFileSome(http, now)) break;
            http.copyFile = true;
        }
        if (http.outputSent >= http.outputLength && !RefillFromFile(http)) break;
        const int64_t n = std::min(budget, http.outputLength - http.outputSent);
        const int64_t took = OfferConnection(
            http.connection,
            reinterpret_cast<const uint8_t*>(http.outputBuffer.data()) + http.outputSent,
            static_cast<size_t>(n));
        if (took <= 0) {
            http.stalled = true;
            break;
        }
        http.outputSent += took;
        budget -= took;
        http.lastProgressMs = now;
        if (took < n) {
            http.stalled = true;
            break;
        }
    }
    // What the socket layer still queues draining counts as the answer leaving too, so a
    // slow reader of the last bytes is not taken for one that stopped.
    const int64_t queued = QueuedSendBytes(http.connection);
    if (queued < http.queuedLast) http.lastProgressMs = now;
    http.queuedLast = queued;
    return !AnswerLeft(http) && queued <= 0;
}

}  // namespace

void AdmitWebConnection(Connection connection, int listenerKind) {
    const std::string address = ConnectionAddress(connection);
    const int64_t limit = BoardSettings.max_web;
    if (limit > 0 && !IsAllowedAddress(address)) {
        int64_t count = 0;
        for (const auto& [key, http] : WebConnections)
            if (http.peerAddress == address) ++count;
        if (count >= limit) {
            CloseConnection(connection);
            if (RefusedAddresses.insert(address).second)
                LogLine("turned away " + address + ": " + std::to_string(count) +
                        " web connections open already");
            return;
        }
    }
    HttpConnection& http = WebConnections[Key(connection)];
    http = HttpConnection{};
    http.connection = connection;
    http.listener = listenerKind;
    http.peerAddress = address;
    http.inputBuffer.resize(kFirstInput);
    http.acceptedMs = TickMs();
}

void ReadHttpRequest(Connection connection, const uint8_t* bytes, size_t count) {
    HttpConnection* found = Find(connection);
    if (!found || found->answered) return;
    HttpConnection& http = *found;
    const int64_t n = static_cast<int64_t>(count);
    if (http.received + n > static_cast<int64_t>(http.inputBuffer.size())) {
        if ((http.expectedTotal == 0 && http.received + n > kMaxHeadGrowth) ||
            http.received + n > kMaxRequest) {
            TooMuch(http);
            return;
        }
        http.inputBuffer.resize(static_cast<size_t>(http.received + n + kGrowMargin));
    }
    std::copy(bytes, bytes + count, http.inputBuffer.begin() + http.received);
    http.received += n;
    if (http.headEnd == 0) {
        std::string_view data(http.inputBuffer.data(), static_cast<size_t>(http.received));
        size_t at = data.find("\r\n\r\n", static_cast<size_t>(http.searchFrom));
        if (at == std::string_view::npos) {
            http.searchFrom = std::max<int64_t>(0, http.received - 3);
            return;
        }
        http.headEnd = static_cast<int64_t>(at) + 4;
        std::string_view head = data.substr(0, at);
        size_t zero = head.find('\0');
        if (zero != std::string_view::npos) head = head.substr(0, zero);
        const int64_t length = ContentLength(head);
        if (length == kConflictingLengths) {
            SendHttpText(http, "400 Bad Request", "text/plain", "Two different lengths.", "");
            return;
        }
        if (length < 0 || length > kMaxBody) {
            TooMuch(http);
            return;
        }
        http.bodyLength = length;
        http.expectedTotal = http.headEnd + length;
    }
    if (http.received >= http.expectedTotal) RouteRequest(http);
}

std::string_view HttpBody(const HttpConnection& http) {
    if (http.expectedTotal == 0 || http.received < http.expectedTotal) return {};
    return std::string_view(http.inputBuffer.data() + http.headEnd,
                            static_cast<size_t>(http.bodyLength));
}

void PumpWebOutput() {
    const int64_t now = TickMs();
    std::vector<Connection> done;
    FileBytesLeftThisPass = kFilesPerPass;
    auto it = WebConnections.lower_bound(PumpFrom);
    for (size_t i = 0; i < WebConnections.size(); ++i, ++it) {
        if (it == WebConnections.end()) it = WebConnections.begin();
        HttpConnection& http = it->second;
        if (http.answered) {
            const bool hadShare = FileBytesLeftThisPass > 0;
            if (SendSome(http, now) || now - http.lastProgressMs >= kStalledAnswerMs)
                done.push_back(http.connection);
            if (hadShare && FileBytesLeftThisPass <= 0) PumpFrom = it->first;
        } else if (now - http.acceptedMs >= kUnansweredMs) {
            done.push_back(http.connection);
        }
    }
    for (Connection c : done) {
        CloseConnection(c);
        FreeWebConnection(c);
    }
}

int64_t WebNextDueMs() {
    const int64_t now = TickMs();
    int64_t due = INT64_MAX;
    for (const auto& [key, http] : WebConnections) {
        if (!http.answered) {
            due = std::min(due, http.acceptedMs + kUnansweredMs);
        } else {
            // A socket that took all it was offered can take more now; a full one wakes the
            // loop when it drains, and is looked at now and then besides.
            due = std::min(due, AnswerLeft(http) && !http.stalled ? now : now + 20);
            due = std::min(due, http.lastProgressMs + kStalledAnswerMs);
        }
    }
    return due;
}

void FreeHttpBuffers(HttpConnection& http) {
    std::string().swap(http.inputBuffer);
    std::string().swap(http.outputBuffer);
    if (http.file) std::fclose(http.file);
    http.file = nullptr;
    http.fileLeft = 0;
}

void FreeWebConnection(Connection connection) {
    auto it = WebConnections.find(Key(connection));
    if (it == WebConnections.end()) return;
    FreeHttpBuffers(it->second);
    WebConnections.erase(it);
}

bool IsHttpConnection(Connection connection) {
    return WebConnections.count(Key(connection)) != 0;
}

namespace {

void Answer(HttpConnection& http, std::string output) {
    http.outputBuffer = std::move(output);
    http.outputLength = static_cast<int64_t>(http.outputBuffer.size());
    http.outputSent = 0;
    http.answered = true;
    http.lastProgressMs = TickMs();
}

}  // namespace

std::string HttpResponseHead(const std::string& status, const std::string& contentType,
                             int64_t bodyLength, const std::string& extraHeaders) {
    std::string head = "HTTP/1.1 " + status + "\r\nServer: Orvik/" + kSoftwareVersion +
                       "\r\nContent-Type: " + contentType +
                       "\r\nContent-Length: " + std::to_string(bodyLength) +
                       "\r\nConnection: close\r\n";
    const std::string lower = LowerAscii(extraHeaders);
    if (lower.rfind("cache-control:", 0) != 0 &&
        lower.find("\ncache-control:") == std::string::npos)
        head += "Cache-Control: no-cache\r\n";
    return head + extraHeaders + "\r\n";
}

void SendHttpPrepared(HttpConnection& http, std::string answer, size_t headLength) {
    if (http.answered) return;
    if (http.headRequest) answer.resize(headLength);
    Answer(http, std::move(answer));
}

void SendHttpResponse(HttpConnection& http, const std::string& status,
                      const std::string& contentType, std::string_view body,
                      const std::string& extraHeaders) {
    if (http.answered) return;
    std::string out =
        HttpResponseHead(status, contentType, static_cast<int64_t>(body.size()), extraHeaders);
    if (!http.headRequest) out.append(body);
    Answer(http, std::move(out));
}

void SendHttpText(HttpConnection& http, const std::string& status, const std::string& contentType,
                  std::string_view text, const std::string& extraHeaders) {
    SendHttpResponse(http, status, contentType, text, extraHeaders);
}

void SendJson(HttpConnection& http, std::string_view json) {
    SendHttpText(http, "200 OK", "application/json; charset=utf-8", json,
                 "Access-Control-Allow-Origin: *\r\n");
}

bool SendHttpFile(HttpConnection& http, const std::string& path, const std::string& contentType,
                  const std::string& extraHeaders) {
    if (http.answered) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int64_t size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    Answer(http, HttpResponseHead("200 OK", contentType, size, extraHeaders));
    if (http.headRequest) {
        std::fclose(f);
    } else {
        http.file = f;
        http.fileLeft = size;
        http.fileOffset = 0;
    }
    return true;
}

void SendSeeOther(HttpConnection& http, const std::string& location,
                  const std::string& extraHeaders) {
    SendHttpText(http, "303 See Other", "text/plain", "",
                 "Location: " + location + "\r\n" + extraHeaders);
}

bool IsHttpsConnection(const HttpConnection& http) {
    return http.listener == kListenHttps;
}

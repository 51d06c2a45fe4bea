// The one-request sessions of gopher, finger and gemini: gathering the request line, the
// answer buffer and the pump that sends it (and any file after it) and closes.
#include "services/request_sessions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "services/gemini.h"
#include "services/gopher.h"
#include "services/kept_answers.h"
#include "services/mail_format.h"

std::map<Connection, RequestSession> RequestSessionMap;

namespace {

constexpr size_t kMaxRequestChars = 1024;
constexpr int64_t kPassBytes = 32768;
constexpr int64_t kRequestWaitMs = 30001;

RequestSession* Find(Connection connection) {
    auto it = RequestSessionMap.find(connection);
    return it == RequestSessionMap.end() ? nullptr : &it->second;
}

void Offer(RequestSession& s, int64_t cap) {
    const int64_t left = static_cast<int64_t>(s.answer.size()) - s.sent;
    if (left > 0) {
        const int64_t n = cap > 0 && left > cap ? cap : left;
        const int64_t took = OfferConnection(
            s.connection, reinterpret_cast<const uint8_t*>(s.answer.data()) + s.sent,
            static_cast<size_t>(n));
        if (took > 0) s.sent += took;
        s.stalled = took < n;
        return;
    }
    if (s.fileFd < 0 || s.fileSent >= s.fileSize) return;
    const int64_t fileLeft = s.fileSize - s.fileSent;
    const size_t n = static_cast<size_t>(fileLeft > kPassBytes ? kPassBytes : fileLeft);
    int64_t took = OfferConnectionFile(s.connection, s.fileFd, s.fileSent, n);
    if (took == kFileEnded) {
        s.fileSize = s.fileSent;  // the file shrank: end here, as on TLS
        return;
    }
    if (took == kFileNotOffered) {
        // TLS: the bytes go through the program, one pass's worth at a time.
        uint8_t buffer[kPassBytes];
        const ssize_t got = pread(s.fileFd, buffer, n, static_cast<off_t>(s.fileSent));
        if (got <= 0) {
            s.fileSize = s.fileSent;  // the file shrank or broke: end here
            return;
        }
        took = OfferConnection(s.connection, buffer, static_cast<size_t>(got));
    }
    if (took > 0) s.fileSent += took;
    s.stalled = took < static_cast<int64_t>(n);
}

bool AllSent(const RequestSession& s) {
    return s.sent >= static_cast<int64_t>(s.answer.size()) &&
           (s.fileFd < 0 || s.fileSent >= s.fileSize);
}

// LogLine removes the control characters of the quoted request (a CR would forge a line).
void LogRequest(const RequestSession& s, const std::string& line) {
    if (s.kind == kRequestGopher)
        LogLine("gopher: " + s.peer + " asked for '" + line + "'");
    else if (s.kind == kRequestGemini)
        LogLine("gemini: " + s.peer + " asked for " + line);
    else
        LogLine("finger: " + s.peer + " asked about '" + line + "'");
}

}  // namespace

int64_t OpenRequestSession(Connection connection, int64_t kind) {
    RequestSession& s = RequestSessionMap[connection] = RequestSession{};
    s.connection = connection;
    s.kind = kind;
    s.startMs = TickMs();
    s.peer = ConnectionAddress(connection);
    return 0;
}

int64_t RequestSessionInput(Connection connection, const uint8_t* bytes, size_t count) {
    RequestSession* found = Find(connection);
    if (found == nullptr || found->answered) return 0;
    RequestSession& s = *found;
    s.request += Utf8TextOf(std::string_view(reinterpret_cast<const char*>(bytes), count));
    const size_t lf = s.request.find('\n');
    if (lf == std::string::npos) {
        if (Utf8Length(s.request) > kMaxRequestChars) {
            s.answered = 1;
            s.request.clear();
        }
        return 0;
    }
    std::string line = s.request.substr(0, lf);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    s.request.clear();
    s.answered = 1;
    LogRequest(s, line);
    if (s.kind == kRequestGopher)
        AnswerGopher(s, line);
    else if (s.kind == kRequestGemini)
        AnswerGemini(s, line);
    else
        AnswerFinger(s, line);
    // A whole answer in memory is sent and closed by the socket layer; a file is pumped here.
    if (s.fileFd < 0 && CloseConnectionAfter(connection, s.answer)) {
        FreeRequestSession(connection);
        return 0;
    }
    Offer(s, 0);
    return 0;
}

void CloseRequestSession(Connection connection) {
    FreeRequestSession(connection);
}

void FreeRequestSession(Connection connection) {
    auto it = RequestSessionMap.find(connection);
    if (it == RequestSessionMap.end()) return;
    if (it->second.fileFd >= 0) close(it->second.fileFd);
    RequestSessionMap.erase(it);
}

int64_t PumpRequestSessions() {
    const int64_t now = TickMs();
    std::vector<Connection> done;
    for (auto& [key, s] : RequestSessionMap) {
        if (s.answered) {
            Offer(s, kPassBytes);
            if (AllSent(s)) done.push_back(s.connection);
        } else if (now - s.startMs >= kRequestWaitMs) {
            done.push_back(s.connection);
        }
    }
    for (Connection c : done) {
        CloseConnection(c);
        FreeRequestSession(c);
    }
    return 0;
}

int64_t RequestSessionsNextDueMs() {
    const int64_t now = TickMs();
    int64_t due = INT64_MAX;
    for (const auto& [key, s] : RequestSessionMap) {
        // A socket that took less than offered wakes the loop itself once it takes more.
        if (s.answered && !AllSent(s) && !s.stalled) return now;
        if (!s.answered) due = std::min(due, s.startMs + kRequestWaitMs);
    }
    return due;
}

bool IsSmallServerConnection(Connection connection) {
    return Find(connection) != nullptr;
}

void SendTextAnswer(RequestSession& s, const std::string& text) {
    // A line at a time: its text up to the LF (less a CR just before it), then CR LF.
    size_t from = 0;
    while (from < text.size()) {
        const size_t lf = text.find('\n', from);
        if (lf == std::string::npos) {
            s.answer.append(text, from, std::string::npos);
            return;
        }
        const size_t end = lf > from && text[lf - 1] == '\r' ? lf - 1 : lf;
        s.answer.append(text, from, end - from);
        s.answer += "\r\n";
        from = lf + 1;
    }
}

bool AppendAnswerFile(RequestSession& s, const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    if (s.fileFd >= 0) close(s.fileFd);
    s.fileFd = fd;
    s.fileSize = st.st_size;
    s.fileSent = 0;
    return true;
}

void ResetRequestSessions() {
    for (auto& [key, s] : RequestSessionMap)
        if (s.fileFd >= 0) close(s.fileFd);
    RequestSessionMap.clear();
    ForgetKeptAnswers();
}

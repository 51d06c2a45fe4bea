// Session tokens and the shared wrong-login count.
#include "web/web_sessions.h"

#include "core/text.h"
#include "platform/crypto.h"

// Wrong logins are kept per address as text such as "3|1000": three failures, the first at second
// 1000. LoginFailureCount drops an expired entry as it reads, and both CountLoginFailure and
// LoginFailuresRefuse go through it, so they agree on when a window ends.
std::map<std::string, std::string> WebLoginFailures;
std::map<std::string, WebSession> BbsSessions;
std::map<std::string, WebSession> SysopSessions;

namespace {
constexpr int64_t kFailureWindowSeconds = 600;
constexpr int64_t kFailuresRefused = 5;

int64_t FirstFailure(const std::string& entry) {
    const size_t bar = entry.find('|');
    // An entry without a bar gives 0, which against a unix time counts as long expired.
    return bar == std::string::npos ? 0 : LeadingInteger(std::string_view(entry).substr(bar + 1));
}
}  // namespace

std::string RandomWebToken(int length) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string token;
    const size_t wanted = static_cast<size_t>(length < 0 ? 0 : length);
    // One draw of 32 bytes may fall short of 32 characters, since bytes of 252 and up are skipped;
    // the loop then draws again.
    while (token.size() < wanted) {
        std::string bytes = RandomBytes(32);
        if (bytes.empty()) return "";
        for (unsigned char b : bytes) {
            // 252 is the largest multiple of 36 below 256: no character is drawn more often.
            if (b >= 252 || token.size() == wanted) continue;
            token += kAlphabet[b % 36];
        }
    }
    return token;
}

int64_t LoginFailureCount(const std::string& address, int64_t now) {
    auto it = WebLoginFailures.find(address);
    if (it == WebLoginFailures.end()) return 0;
    if (now - FirstFailure(it->second) > kFailureWindowSeconds) {
        WebLoginFailures.erase(it);
        return 0;
    }
    return LeadingInteger(it->second);
}

void CountLoginFailure(const std::string& address, int64_t now) {
    // Must run before the find below: it may erase the entry, which would leave an earlier
    // iterator dangling.
    const int64_t count = LoginFailureCount(address, now);
    auto it = WebLoginFailures.find(address);
    // Later failures keep the first time, so they don't lengthen the window: failures at 1000 and
    // 1300 store "2|1000", which still counts at 1600 and is gone at 1601.
    const int64_t first =
        count == 0 || it == WebLoginFailures.end() ? now : FirstFailure(it->second);
    WebLoginFailures[address] = std::to_string(count + 1) + "|" + std::to_string(first);
}

bool LoginFailuresRefuse(const std::string& address, int64_t now) {
    return LoginFailureCount(address, now) >= kFailuresRefused;
}

void SweepLoginFailures(int64_t now) {
    for (auto it = WebLoginFailures.begin(); it != WebLoginFailures.end();) {
        if (now - FirstFailure(it->second) > kFailureWindowSeconds)
            it = WebLoginFailures.erase(it);
        else
            ++it;
    }
}

void EndUserWebSessions(int64_t userId) {
    // References held to the user's sessions in either map dangle after this.
    for (auto* sessions : {&BbsSessions, &SysopSessions})
        std::erase_if(*sessions, [&](const auto& entry) { return entry.second.userId == userId; });
}

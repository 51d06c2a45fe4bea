// Admission of addresses: the ban table, the allow list, the per-minute connection count with
// its automatic ban, the wrong-password count with its ban, and the local-address test.
// Invariants: ConnectCounts holds only entries of the current clock minute once a prune has run
// in it (older ones are equivalent to no entry and are dropped); AddressFailures holds only
// windows younger than 600 s after each prune, and loses an entry when its address is banned.
#include "terminal/bans.h"

#include <cctype>
#include <map>

#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"
#include "terminal/listeners.h"

namespace {

constexpr int64_t kFailureWindowSeconds = 600;

struct CountEntry {
    int64_t count = 0;
    int64_t since = 0;  // minute for connections, first failure's second for passwords
};

std::map<std::string, CountEntry> ConnectCounts;
std::map<std::string, CountEntry> AddressFailures;
int64_t LastPruneMinute = -1;

void Prune(int64_t now) {
    int64_t minute = now / 60;
    if (minute == LastPruneMinute) return;
    LastPruneMinute = minute;
    for (auto it = ConnectCounts.begin(); it != ConnectCounts.end();)
        it = it->second.since != minute ? ConnectCounts.erase(it) : std::next(it);
    for (auto it = AddressFailures.begin(); it != AddressFailures.end();)
        it = now - it->second.since > kFailureWindowSeconds ? AddressFailures.erase(it)
                                                            : std::next(it);
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The leading decimal number of text from pos, or -1; pos moves past it and one dot.
int64_t Octet(const std::string& s, size_t& pos) {
    int64_t v = -1;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && v < 1000) {
        v = (v < 0 ? 0 : v * 10) + (s[pos] - '0');
        ++pos;
    }
    if (pos < s.size() && s[pos] == '.') ++pos;
    return v;
}

}  // namespace

size_t ConnectCountEntries() {
    return ConnectCounts.size();
}
size_t AddressFailureEntries() {
    return AddressFailures.size();
}

void ResetIntake() {
    ConnectCounts.clear();
    AddressFailures.clear();
    LastPruneMinute = -1;
    TlsListening = false;
}

bool IsAllowedAddress(const std::string& address) {
    const std::string& list = BoardSettings.allow;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string entry = TrimSpaces(list.substr(start, comma - start));
        start = comma + 1;
        if (entry.empty()) continue;
        if (address == entry) return true;
        if (entry.back() == '.' && address.starts_with(entry)) return true;
    }
    return false;
}

bool IsLocalAddress(const std::string& address) {
    if (address.empty()) return false;
    if (address == "::1" || address.starts_with("127.")) return true;
    if (StartsWithNoCase(address, "::ffff:")) return IsLocalAddress(address.substr(7));
    if (address.find(':') != std::string::npos)
        return StartsWithNoCase(address, "fc") || StartsWithNoCase(address, "fd");
    size_t pos = 0;
    int64_t a = Octet(address, pos);
    int64_t b = Octet(address, pos);
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

std::string BanReason(const std::string& address) {
    if (IsAllowedAddress(address)) return {};
    return QueryText(
        "SELECT reason FROM bans WHERE (ip = :ip OR (substr(ip, -1) = '.' AND substr(:ip, 1, "
        "length(ip)) = ip)) AND (until = 0 OR until > :now) LIMIT 1",
        {{":ip", address}, {":now", NowSeconds()}}, "");
}

bool BanAddress(const std::string& address, int64_t minutes, const std::string& reason) {
    if (IsAllowedAddress(address)) return false;
    int64_t now = NowSeconds();
    int64_t until = minutes > 0 ? now + minutes * 60 : 0;
    // A ban that isn't stored isn't in force: the log says only what the database says.
    if (!ExecSql(
            "INSERT OR REPLACE INTO bans(ip, until, reason, made) VALUES(:ip, :until, :why, :now)",
            {{":ip", address}, {":until", until}, {":why", reason}, {":now", now}}))
        return false;
    if (minutes > 0)
        LogLine("banned " + address + " for " + std::to_string(minutes) + " minutes: " + reason);
    else
        LogLine("banned " + address + ": " + reason);
    return true;
}

bool AdmitAddress(const std::string& address, std::string& reason, bool countConnects) {
    reason = BanReason(address);
    if (!reason.empty()) return false;
    int64_t now = NowSeconds();
    Prune(now);
    if (countConnects && BoardSettings.max_connects > 0 && !IsAllowedAddress(address)) {
        int64_t minute = now / 60;
        CountEntry& e = ConnectCounts[address];
        int64_t count = e.since == minute ? e.count : 0;
        e.count = count + 1;
        e.since = minute;
        if (e.count > BoardSettings.max_connects) {
            BanAddress(address, BoardSettings.autoban_minutes,
                       "too many connections (" + std::to_string(e.count) + " in a minute)");
            reason = "too many connections";
            return false;
        }
    }
    return true;
}

void CountAddressFailure(const std::string& address) {
    if (BoardSettings.login_fails <= 0 || IsAllowedAddress(address)) return;
    int64_t now = NowSeconds();
    Prune(now);
    CountEntry& e = AddressFailures[address];
    int64_t count = e.count;
    if (count > 0 && now - e.since > kFailureWindowSeconds) count = 0;
    if (count == 0) e.since = now;
    e.count = count + 1;
    if (e.count >= BoardSettings.login_fails) {
        int64_t fails = e.count;
        AddressFailures.erase(address);
        BanAddress(address, BoardSettings.autoban_minutes,
                   std::to_string(fails) + " wrong passwords");
    }
}

// Password checks and hashing: bcrypt through libcrypt, salts from OpenSSL's random source.
#include "accounts/passwords.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"
#include "terminal/listeners.h"

bool accountRests = false;
std::map<std::string, std::string> AccountFailures;

namespace {
constexpr int kBcryptCost = 10;
constexpr int64_t kRestSeconds = 900;

bool IsBcryptLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '/';
}

// "$2" + variant + "$" + cost 04..31 + "$" + 53 letters of bcrypt's Base64.
bool IsWellFormedBcrypt(const std::string& hash) {
    if (hash.size() != 60 || hash.compare(0, 2, "$2") != 0) return false;
    if (std::strchr("abxy", hash[2]) == nullptr || hash[2] == '\0' || hash[3] != '$') return false;
    if (hash[4] < '0' || hash[4] > '9' || hash[5] < '0' || hash[5] > '9' || hash[6] != '$')
        return false;
    int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
    if (cost < 4 || cost > 31) return false;
    for (size_t i = 7; i < hash.size(); ++i)
        if (!IsBcryptLetter(hash[i])) return false;
    return true;
}

// crypt_r of the password with the setting, or empty on failure. crypt_data is large, so it
// lives on the heap.
std::string RunCrypt(const std::string& password, const std::string& setting) {
    // A C string would end at a NUL byte and quietly test a shorter password.
    if (password.find('\0') != std::string::npos) return {};
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* out = crypt_r(password.c_str(), setting.c_str(), data.get());
    if (out == nullptr || out[0] != '$') return {};
    return out;
}

struct FailureEntry {
    int64_t count = 0;
    int64_t since = 0;
};

FailureEntry ReadFailures(const std::string& key) {
    FailureEntry e;
    auto it = AccountFailures.find(key);
    if (it == AccountFailures.end()) return e;
    size_t bar = it->second.find('|');
    e.count = LeadingInteger(it->second.substr(0, bar));
    if (bar != std::string::npos) e.since = LeadingInteger(it->second.substr(bar + 1));
    return e;
}
}  // namespace

std::string HashPassword(const std::string& password) {
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1) return {};
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$2b$", kBcryptCost, reinterpret_cast<const char*>(salt), sizeof salt,
                         setting, sizeof setting) == nullptr)
        return {};
    std::string hash = RunCrypt(password, setting);
    return IsWellFormedBcrypt(hash) ? hash : std::string();
}

bool BcryptMatches(const std::string& password, const std::string& hash) {
    if (!IsWellFormedBcrypt(hash)) return false;
    std::string out = RunCrypt(password, hash);
    return out.size() == hash.size() && CRYPTO_memcmp(out.data(), hash.data(), hash.size()) == 0;
}

bool CheckPassword(int64_t userId, const std::string& password) {
    if (password.empty()) return false;
    std::string stored = QueryText("SELECT pass FROM users WHERE id = :id", {{":id", userId}});
    if (stored.compare(0, 2, "U:") == 0)
        return BcryptMatches(UpperAscii(password), stored.substr(2));
    return BcryptMatches(password, stored);
}

bool CheckLoginPassword(int64_t userId, const std::string& password, const std::string& address) {
    accountRests = false;
    if (userId == 0 || password.empty()) return false;
    const std::string key = std::to_string(userId);
    const int64_t now = NowSeconds();
    FailureEntry e = ReadFailures(key);
    if (e.count > 0 && now - e.since > kRestSeconds) {
        AccountFailures.erase(key);
        e = FailureEntry{};
    }
    const int64_t limit = BoardSettings.account_fails;
    if (limit > 0 && e.count >= limit && !IsAllowedAddress(address)) {
        accountRests = true;
        return false;
    }
    if (CheckPassword(userId, password)) {
        AccountFailures.erase(key);
        return true;
    }
    if (e.count == 0) e.since = now;
    AccountFailures[key] = std::to_string(e.count + 1) + "|" + std::to_string(e.since);
    if (limit > 0 && e.count + 1 == limit) {
        LogLine("security: " + HandleByUserId(userId) + "'s account rests for 15 minutes after " +
                std::to_string(e.count + 1) + " wrong passwords (the last from " + address + ")");
    }
    return false;
}

void ResetAccountFailures() {
    AccountFailures.clear();
    accountRests = false;
}

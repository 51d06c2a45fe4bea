// Password checks and hashing: bcrypt through libcrypt, salts from OpenSSL's random source.
// The asynchronous entries read and write AccountFailures and the database on the loop thread
// only; what runs on a worker is bcrypt on texts it was handed.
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
#include "platform/work_pool.h"
#include "terminal/bans.h"

bool accountRests = false;
std::map<std::string, std::string> AccountFailures;

namespace {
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

// The account's series of wrong passwords as it stands now: one whose first failure is more
// than 900 seconds old is forgotten.
FailureEntry CurrentFailures(const std::string& key, int64_t now) {
    FailureEntry e;
    auto it = AccountFailures.find(key);
    if (it == AccountFailures.end()) return e;
    size_t bar = it->second.find('|');
    e.count = LeadingInteger(it->second.substr(0, bar));
    if (bar != std::string::npos) e.since = LeadingInteger(it->second.substr(bar + 1));
    if (e.count > 0 && now - e.since > kRestSeconds) {
        AccountFailures.erase(it);
        e = FailureEntry{};
    }
    return e;
}

enum class LoginGate { kCompare, kRefuse, kRests };

// What a log-on try gets before any password is compared.
LoginGate OpenLoginCheck(int64_t userId, const std::string& password, const std::string& address) {
    if (userId == 0 || password.empty()) return LoginGate::kRefuse;
    const FailureEntry e = CurrentFailures(std::to_string(userId), NowSeconds());
    const int64_t limit = BoardSettings.account_fails;
    if (limit > 0 && e.count >= limit && !IsAllowedAddress(address)) return LoginGate::kRests;
    return LoginGate::kCompare;
}

// The account's count after a compared password. Checks answered off the loop settle in the
// order their answers come, so the series is read again here rather than carried from the
// start of the check.
void SettleLoginCheck(int64_t userId, const std::string& address, bool right) {
    const std::string key = std::to_string(userId);
    if (right) {
        AccountFailures.erase(key);
        return;
    }
    const int64_t now = NowSeconds();
    FailureEntry e = CurrentFailures(key, now);
    if (e.count == 0) e.since = now;
    AccountFailures[key] = std::to_string(e.count + 1) + "|" + std::to_string(e.since);
    const int64_t limit = BoardSettings.account_fails;
    if (limit > 0 && e.count + 1 == limit) {
        LogLine("security: " + HandleByUserId(userId) + "'s account rests for 15 minutes after " +
                std::to_string(e.count + 1) + " wrong passwords (the last from " + address + ")");
    }
}

std::string StoredPassword(int64_t userId) {
    return QueryText("SELECT pass FROM users WHERE id = :id", {{":id", userId}});
}

// The stored value against the password, in either form. Touches nothing else, so a worker
// may run it.
bool StoredPasswordMatches(const std::string& password, const std::string& stored) {
    if (password.empty()) return false;
    if (stored.compare(0, 2, "U:") == 0)
        return BcryptMatches(UpperAscii(password), stored.substr(2));
    return BcryptMatches(password, stored);
}
}  // namespace

std::string HashPassword(const std::string& password, int cost) {
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1) return {};
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$2b$", cost, reinterpret_cast<const char*>(salt), sizeof salt, setting,
                         sizeof setting) == nullptr)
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
    return StoredPasswordMatches(password, StoredPassword(userId));
}

bool CheckLoginPassword(int64_t userId, const std::string& password, const std::string& address) {
    accountRests = false;
    const LoginGate gate = OpenLoginCheck(userId, password, address);
    if (gate != LoginGate::kCompare) {
        accountRests = gate == LoginGate::kRests;
        return false;
    }
    const bool right = CheckPassword(userId, password);
    SettleLoginCheck(userId, address, right);
    return right;
}

void StartLoginPasswordCheck(int64_t userId, const std::string& password,
                             const std::string& address, LoginVerdict then) {
    const LoginGate gate = OpenLoginCheck(userId, password, address);
    if (gate != LoginGate::kCompare) {
        const bool rests = gate == LoginGate::kRests;
        PostWorkAnswer([then = std::move(then), rests] { then(false, rests); });
        return;
    }
    // The database is read here, on the loop; the worker gets only the two texts.
    StartWork([userId, password, address, stored = StoredPassword(userId),
               then = std::move(then)]() mutable -> WorkAnswer {
        const bool right = StoredPasswordMatches(password, stored);
        return [userId, address, right, then = std::move(then)] {
            SettleLoginCheck(userId, address, right);
            then(right, false);
        };
    });
}

void StartPasswordHash(const std::string& password, std::function<void(std::string)> then) {
    StartWork([password, then = std::move(then)]() mutable -> WorkAnswer {
        std::string hash = HashPassword(password);
        return [hash = std::move(hash), then = std::move(then)] { then(hash); };
    });
}

void ResetAccountFailures() {
    AccountFailures.clear();
    accountRests = false;
}

// The kept answers of the request servers, stamped with the database's stamp and the settings
// an answer's links carry; any change drops them all.
#include "services/kept_answers.h"

#include <map>
#include <utility>

#include "core/database_stamp.h"
#include "core/settings.h"

namespace {

constexpr size_t kMaxKeptEntries = 512;
constexpr size_t kMaxKeptBytes = 4u << 20;
constexpr size_t kMaxAnswerBytes = 64u << 10;

struct Stamp {
    DatabaseStamp database;
    std::string hostname;
    int64_t gopherPort = 0, geminiPort = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp Kept;
std::map<std::pair<int64_t, std::string>, std::string> Answers;
size_t KeptBytes = 0;

Stamp Now() {
    return {DatabaseStampNow(), BoardSettings.hostname, BoardSettings.gopher_port,
            BoardSettings.gemini_port};
}

void Clear() {
    Answers.clear();
    KeptBytes = 0;
}

// Drops everything once what the answers were built from has changed.
void Check() {
    Stamp now = Now();
    if (now == Kept) return;
    Clear();
    Kept = std::move(now);
}

}  // namespace

const std::string* KeptAnswer(int64_t kind, const std::string& request) {
    Check();
    auto it = Answers.find({kind, request});
    return it == Answers.end() ? nullptr : &it->second;
}

void KeepAnswer(int64_t kind, const std::string& request, const std::string& bytes) {
    if (bytes.size() > kMaxAnswerBytes) return;
    Check();
    if (!Kept.database.keepable) return;
    if (Answers.size() >= kMaxKeptEntries || KeptBytes + bytes.size() > kMaxKeptBytes) Clear();
    const auto [it, added] = Answers.try_emplace({kind, request}, bytes);
    if (added) KeptBytes += bytes.size() + request.size();
}

void ForgetKeptAnswers() {
    Clear();
    Kept = Stamp{};
}

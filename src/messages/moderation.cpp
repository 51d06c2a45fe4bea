// The word filter and the [moderation] settings.
#include "messages/moderation.h"

#include "core/ini.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"

// Holds the moderation settings and the pure text search that uses them. ReadModerationConfig
// turns the comma-separated list into lower-cased words once, so FindBannedWord and
// MaskBannedWords need to lower only the text. Both decode to code points and run MatchBannedWord
// word by word: the first stops at the first hit, the second repeats the search from the end of
// each hit. An empty list makes both leave a text alone.
ModerationSettingsData ModerationSettings;

namespace {
std::u32string LowerText(std::u32string_view text) {
    std::u32string out(text);
    for (char32_t& c : out) c = LowerCodePoint(c);
    return out;
}

std::string Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    return std::string(text.substr(b, e - b));
}

std::u32string_view WithoutStars(std::u32string_view word) {
    while (!word.empty() && word.back() == U'*') word.remove_suffix(1);
    return word;
}
}  // namespace

void ResetModerationSettings() {
    ModerationSettings = ModerationSettingsData{};
}

void ReadModerationConfig() {
    // Cleared before the file is opened, so a failed open leaves an empty list rather than the
    // previous words.
    ModerationSettings.words.clear();
    if (!OpenIni(BoardSettings.iniPath)) return;
    if (SelectIniSection("moderation")) {
        const std::string words = IniString("words", "");
        size_t from = 0;
        // The test is <= so that the piece after the last comma is read too. An empty setting
        // makes one pass, yields an empty piece and stores nothing.
        while (from <= words.size()) {
            size_t comma = words.find(',', from);
            if (comma == std::string::npos) comma = words.size();
            const std::string piece = ToUtf8(
                LowerText(DecodeUtf8(Trim(std::string_view(words).substr(from, comma - from)))));
            if (!piece.empty()) ModerationSettings.words.push_back(piece);
            from = comma + 1;
        }
        ModerationSettings.action = LowerAscii(IniString("action", "mask"));
        ModerationSettings.trustedLevel = IniInt("trusted_level", 80);
    }
    CloseIni();
}

bool IsWordChar(char32_t c) {
    c = LowerCodePoint(c);
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'\'' || c >= 128;
}

size_t MatchBannedWord(std::u32string_view text, std::u32string_view word, size_t start,
                       size_t& length) {
    const bool prefix = !word.empty() && word.back() == U'*';
    word = WithoutStars(word);
    // A word of nothing but stars is empty by now and would match at any position, with length 0
    // where no word character follows, so the masking loop would stop advancing. A start of 0
    // would wrap in the subtraction below.
    if (word.empty() || start == 0) return 0;
    size_t from = start - 1;  // 0-based from here on
    while (from < text.size()) {
        const size_t at = text.find(word, from);
        if (at == std::u32string_view::npos) return 0;
        const size_t end = at + word.size();
        const bool wordBefore = at > 0 && IsWordChar(text[at - 1]);
        const bool wordAfter = end < text.size() && IsWordChar(text[end]);
        // A hit inside a longer word is skipped by one position only. For "heck" in "check heck",
        // the hit at index 1 follows a "c"; the search goes on from 2, finds index 6 and returns 7
        // with length 4.
        if (wordBefore || (!prefix && wordAfter)) {
            from = at + 1;
            continue;
        }
        size_t stop = end;
        if (prefix) {
            while (stop < text.size() && IsWordChar(text[stop])) ++stop;
        }
        length = stop - at;
        return at + 1;
    }
    return 0;
}

std::string FindBannedWord(std::string_view text) {
    const std::u32string lowered = LowerText(DecodeUtf8(text));
    for (const std::string& w : ModerationSettings.words) {
        const std::u32string word = DecodeUtf8(w);
        size_t length = 0;
        if (MatchBannedWord(lowered, word, 1, length) != 0) return ToUtf8(WithoutStars(word));
    }
    return "";
}

std::string MaskBannedWords(std::string_view text) {
    std::u32string current = DecodeUtf8(text);
    // Masking keeps every position, so the lower-cased copy is masked alongside.
    std::u32string lowered = LowerText(current);
    bool changed = false;
    for (const std::string& w : ModerationSettings.words) {
        const std::u32string word = DecodeUtf8(w);
        size_t start = 1;
        size_t length = 0;
        while (size_t at = MatchBannedWord(lowered, word, start, length)) {
            // Since at counts from 1, it is also the 0-based index of the second character, which
            // spares the first. With at 7 and length 4, indexes 7 to 9 become stars. Starring
            // lowered as well keeps later words from matching masked letters.
            for (size_t i = at; i < at - 1 + length; ++i) current[i] = lowered[i] = U'*';
            changed = true;
            start = at + length;
        }
    }
    return changed ? ToUtf8(current) : std::string(text);
}

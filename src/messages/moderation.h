// The word filter and the [moderation] settings every post below the trusted level goes
// through: the banned-word list, what happens to a post holding one (mask, hold, reject) and
// the trusted level. The settings are read once at start-up; the search and the masking are
// pure text functions. Texts are UTF-8 and are searched as code points; lower-casing maps one
// code point to one (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic), so a lower-cased text
// keeps its length and its positions.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ModerationSettingsData {
    // Lower-cased, in ini order; a word ending in "*" matches any ending.
    std::vector<std::string> words;
    // "mask", "hold" or "reject"; any other word behaves as "mask".
    std::string action = "mask";
    // Posters at or above this level skip the filter and the moderated-area hold.
    int64_t trustedLevel = 80;
};

// Owned by moderation.cpp; filled by ReadModerationConfig.
extern ModerationSettingsData ModerationSettings;

// Empties the list and reads [moderation] from the board's ini file (BoardSettings.iniPath).
// Without the file or the section the list stays empty and the rest keeps its values.
void ReadModerationConfig();
// Back to the process-start values (tests).
void ResetModerationSettings();

// Whether the character counts as part of a word: a-z, A-Z, 0-9, the apostrophe, or any code
// point of 128 and above.
bool IsWordChar(char32_t c);
// The next match of one banned word in an already lower-cased text at or after start.
// Positions count code points from 1; the answer is 0 when there is no match. length is set to
// the number of code points matched.
size_t MatchBannedWord(std::u32string_view loweredText, std::u32string_view word, size_t start,
                       size_t& length);
// The first banned word in list order that occurs in the text (without its trailing "*"), or
// the empty text when none does.
std::string FindBannedWord(std::string_view text);
// The text with every match of every banned word masked: the first character kept as it was,
// each further character as "*".
std::string MaskBannedWords(std::string_view text);

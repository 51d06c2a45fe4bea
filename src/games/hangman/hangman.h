// Hangman of the games menu: a hidden word guessed a letter at a time, or whole, before six
// wrong guesses complete the gallows (states 105 and 106). The game lives in the node
// variables "hmWord", "hmGot" and "hmBad"; a member's win is a 'hangman' scores row and
// raises their streak ("hangman_streak_" + id in stats). Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"

// [hangman] file: the word file (empty: the built-in list).
struct HangmanSettingsData {
    std::string file;
};
extern HangmanSettingsData HangmanSettings;
// The built-in words, filled at start-up.
extern std::vector<std::string> HangmanWords;

// Reads [hangman] and fills HangmanWords.
void SetUpHangmanWords();
// A word for a new game: up to 20 random lines of the word file (read again each time), else
// one of the built-in words.
std::string HangmanWord();
// Whether a trimmed, upper-cased line of the word file is a word to play.
bool IsUsableHangmanWord(const std::string& line);
// The word as shown: each character and a blank, "_ " for a letter A-Z not guessed yet; no
// blank at the end.
std::string MaskedWord(const std::string& word, const std::string& guessed);
void DrawGallows(Node& node, int64_t wrong);
int64_t HangmanStreak(int64_t userId);

void ShowHangman(Node& node);
void HandleHangmanInput(Node& node, const std::string& line);
void HandleHangmanAfterGameInput(Node& node, const std::string& key);

// Hangman; not built yet, so the call does nothing.
#pragma once

// Reads [hangman] and fills the word list.
void SetUpHangmanWords();

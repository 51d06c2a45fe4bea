// Hangman: SetUpHangmanWords reads [hangman] and fills the word list. Not built yet: does
// nothing.
#pragma once

void SetUpHangmanWords();

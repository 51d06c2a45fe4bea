// Placeholder: nothing to do until this part of the server is built.
#include "games/hangman/hangman.h"

void SetUpHangmanWords() {}

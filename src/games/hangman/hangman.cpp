// Empty bodies until this part of the server is built.
#include "games/hangman/hangman.h"

void SetUpHangmanWords() {}

// Guess the Number (state 51): one hidden number from 1 to 100, ten guesses; a member's win
// stores a "guess" score row. The whole game lives in the node variables "secret" and
// "guesses", so entering the state again always starts a new one.
#pragma once
#include <string>

#include "core/node.h"

void ShowGuessGame(Node& node);
void HandleGuessInput(Node& node, const std::string& line);

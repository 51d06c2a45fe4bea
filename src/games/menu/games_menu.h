// "Doors & games" (state 49): the built-in games by letter, the doors the caller's level
// allows by number, and the high scores.
// Invariant: "door" + N is only read for N up to "doors", which the last menu shown set.
#pragma once
#include <string>

#include "core/node.h"

void ShowGamesMenu(Node& node);
void HandleGamesMenuInput(Node& node, const std::string& line);

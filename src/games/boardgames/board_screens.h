// The screens of chess and draughts by mail: the caller's games and record (state 99), the
// prompts for opening or challenging (state 100) and one game with its move prompt (state 101).
// Node variables: "bAsk" (the open prompt of state 100: "pick", "kind" or "who"), "bKind" (the
// kind of a new game) and "bGame" (the game on screen).
#pragma once
#include <string>

#include "core/node.h"

void ShowBoardGamesList(Node& node);
void HandleBoardGamesPromptInput(Node& node, const std::string& line);
void ShowBoardGame(Node& node);
void HandleBoardMoveInput(Node& node, const std::string& line);

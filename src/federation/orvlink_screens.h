// The network screens: state 112 (the boards heard from), 113 (the questions: which board to
// visit, which game, whose files, which file) and the list of another board's files.
#pragma once
#include <string>

#include "core/node.h"

void ShowLinkedBoards(Node& node);
void LinkedBoardsInput(Node& node, const std::string& key);
void LinkedBoardPickInput(Node& node, const std::string& line);
// Another board's shared files and the question which one to ask for.
void ShowBoardFiles(Node& node, const std::string& board);

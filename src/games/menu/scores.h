// The shared `scores` table: rows written by the games, and the best-ten list.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

// Stores one row for a member; guests (user id 0) never get rows. False when nothing was stored.
bool AddScoreRow(const std::string& game, int64_t user, const std::string& name, int64_t score);
// Prints the title and the best ten rows of a game key (lowest score first, then the earlier).
void ShowBestScores(Node& node, const std::string& game, const std::string& title);
// The rows (name, number) of a fixed query of the program's own, each as "  " + the name in
// 20 columns + the number; "  Nobody yet." when there are none. For the game rooms' tables.
void PrintRoomScoreRows(Node& node, const std::string& sql);

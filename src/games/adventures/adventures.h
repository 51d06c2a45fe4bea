// The adventure screens of the games menu: the list with the caller's progress (state 107),
// the pick (108), play (109) with a save after every command, and the winners; the command
// interpreter with its built-in verbs and the room as the player sees it.
#pragma once
#include <string>

#include "core/node.h"
#include "games/adventures/adv_saves.h"

void ShowAdventureList(Node& node);
void HandleAdventurePickInput(Node& node, const std::string& line);
void HandleAdventurePlayInput(Node& node, const std::string& line);
// Begins the game in the file, or carries on the caller's game there.
void StartAdventure(Node& node, const std::string& path);
void ShowAdventureFinishers(Node& node);
// The command prompt of state 109.
void AdvPrompt(Node& node);

// One command of the caller's game, on the world state loaded for it.
void RunAdvCommand(Node& node, const std::string& line);
void DescribeAdvRoom(Node& node);
// "12 points", outOf and the most points (when the adventure has a most), ", in 30 moves".
std::string AdvTotals(const std::string& outOf);
// The directions that lead somewhere from the room, joined by ", ".
std::string WaysOutText(const std::string& room);

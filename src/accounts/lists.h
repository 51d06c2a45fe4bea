// The main menu's lists (who is online with the users of linked boards, the last callers, the
// user list), each gathered into the pager and opened with the main menu as its return state,
// and the words that say what a node is doing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"

void ShowWhosOnline(Node& node);
void ShowLastCallers(Node& node);
void ShowUserList(Node& node);
// Empties list, then one entry per user on a linked board heard from in the last 180 s:
// handle "@" board "|" doing. Nothing while the board network is off.
void LinkedBoardUsers(std::vector<std::string>& list);
// What the node with that number is doing ("at the menus", "reading messages" ...).
std::string NodeActivityText(int64_t nodeNumber);

// Zuravirad's screens: the entry (state 56), the sector screen and its menu (56 and 57), the
// one prompt state (58) whose answers dispatch on the node variable "stAsk", the StarDock
// menu and the four lists. Node variables: stAsk, stSector (the sector shown, for the sector
// notices), stPath (a plotted course), stGood (the good being traded), stCorp (the
// corporation being founded or joined).
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "games/zuravirad/zuravirad_rules.h"

void ShowZuraviradEntry(Node& node);
void ShowZuraviradSector(Node& node);
void HandleZuraviradSectorInput(Node& node, const std::string& key);
void HandleZuraviradPromptInput(Node& node, const std::string& line);
void DrawSector(Node& node);
void PrintTraderStatus(Node& node, const StarPlayerRow& row);
std::string PortTableText(const StarSectorRow& sector);
void ShowPort(Node& node);
void ShowStarDock(Node& node, const StarPlayerRow& row);
// Stores stAsk and asks the line in state 58; the corporation passwords are masked.
void AskZuravirad(Node& node, const std::string& key, const std::string& prompt, int64_t most);
// The caller's trader went with the galaxy (a season ended): back to the games menu.
void LeaveZuraviradGone(Node& node);

void ShowCorporations(Node& node);
void ShowStarNews(Node& node);
void ShowTraderRanks(Node& node);
void ShowHallOfFame(Node& node);

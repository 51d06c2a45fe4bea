// The oneliners wall (states 31 and 32): the newest oneliners that fit the screen, oldest of
// them first, and adding one from level 20. Nothing is logged or noticed. Main thread only.
#pragma once
#include <string>

#include "core/node.h"

void ShowOneliners(Node& node);
void HandleOnelinersInput(Node& node, const std::string& key);
void HandleOnelinerTextInput(Node& node, const std::string& line);

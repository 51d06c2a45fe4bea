// The list of the message areas a caller may read (state 15) and one area's menu (state 16):
// read new, read all, list the subjects, post. The list stores what each number stands for
// in "area" + n with the count in "areas"; the chosen area goes to "area".
#pragma once
#include <string>

#include "core/node.h"

void ShowAreaList(Node& node);
void HandleAreaListInput(Node& node, const std::string& line);
void ShowAreaMenu(Node& node);
void HandleAreaMenuInput(Node& node, const std::string& key);

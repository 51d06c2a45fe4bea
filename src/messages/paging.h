// Paging (states 29 and 30): a one-line message from one caller to another node, delivered as
// a node notice. The chosen node is remembered with its caller's handle and connect time, so a
// node freed and taken by someone else before the message is typed gets nothing.
// Main thread only.
#pragma once
#include <string>

#include "core/node.h"

void ShowPageNode(Node& node);
void HandlePageTargetInput(Node& node, const std::string& line);
void HandlePageMessageInput(Node& node, const std::string& line);

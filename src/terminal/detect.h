// Terminal detection: the connect screen and its probes, classification of the answers, the
// family picker and the welcome screen.
#pragma once
#include <string>

#include "core/node.h"

void ShowConnectScreen(Node& node);
void HandleProbeReply(Node& node, const std::string& key);
void HandleTerminalPick(Node& node, const std::string& key);
void EndTerminalDetection(Node& node);
void FinishTerminalSetup(Node& node);
void ApplyTerminalFamily(Node& node, int64_t family);
void ClassifyTerminalType(Node& node, const std::string& name);

// Terminal detection: the connect screen and its probes, classification of the answers, the
// family picker and the welcome screen.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

void ShowConnectScreen(Node& node);
void HandleProbeReply(Node& node, const std::string& key);
void HandleTerminalPick(Node& node, const std::string& key);
void EndTerminalDetection(Node& node);
void FinishTerminalSetup(Node& node);
void ApplyTerminalFamily(Node& node, int64_t family);
void ClassifyTerminalType(Node& node, const std::string& name);

// The log-on entries detection hands a caller to (set by the accounts code). While unset, the
// caller gets the ordinary log-on screen.
extern void (*FinishLoginHook)(Node& node, int64_t userId);
extern void (*LoginHandleHook)(Node& node, const std::string& handle);

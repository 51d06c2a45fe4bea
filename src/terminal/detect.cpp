// Placeholder detection until the connections issue lands.
#include "terminal/detect.h"

void ShowConnectScreen(Node&) {}
void HandleProbeReply(Node&, const std::string&) {}
void HandleTerminalPick(Node&, const std::string&) {}
void EndTerminalDetection(Node&) {}
void FinishTerminalSetup(Node&) {}
void ApplyTerminalFamily(Node& node, int64_t family) { node.family = family; }
void ClassifyTerminalType(Node& node, const std::string& name) { node.termType = name; }

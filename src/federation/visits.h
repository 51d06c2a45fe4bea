// Visits between linked boards; not built yet, so the network is off and every call does nothing.
#pragma once
#include "core/node.h"

// Set at start-up when the live board network is on.
extern bool BoardNetworkOn;
// Ends a visit from or to a linked board when the node closes.
void EndVisitOnClose(Node& node);
// Sends a visitor node's output to its home board.
void SendVisitorOutput(Node& node);

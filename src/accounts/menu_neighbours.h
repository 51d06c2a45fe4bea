// What the menus read of subsystems whose own headers don't offer it yet: whether [gateway]
// lists other boards, the board a passing-through node visits, the teletext page count and
// whether a TLS listener is open. Each is a stand-in until its owner declares the real one.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

// True when [gateway] lists at least one other board.
bool GatewayBoardsListed();
// The name of the board or door a node in the pass-through state is visiting.
std::string GatewayVisitName(const Node& node);
// The number of teletext pages for the statistics.
int64_t TeletextPageCount();
// True when any TLS listener opened.
bool TlsListenersOpen();

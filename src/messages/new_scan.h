// The scan for new messages across every area the caller may read (state 23, no input):
// it opens the reader on them and goes back to the main menu. It moves no mark itself; the
// reader raises each area's mark as it shows a message.
#pragma once
#include "core/node.h"

void ShowNewScan(Node& node);

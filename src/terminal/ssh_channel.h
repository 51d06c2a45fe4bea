// The SSH channel of a node: its output and its end.
// Stub until its own screens and services land: every function here does nothing yet.
#pragma once
#include "core/node.h"

// Sends waiting node output on the node's SSH channel.
void FlushSshOutput(Node& node);
// Ends the SSH session of a node that hangs up (EOF and CLOSE), before its socket closes.
void HangUpSsh(Node& node);

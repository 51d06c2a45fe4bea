// The SSH channel of a node: its output and its end. The rest of the channel (open, requests,
// input) is reached through the SSH dispatcher (ssh_session.h).
#pragma once
#include "core/node.h"

// Sends waiting node output on the node's SSH channel, within the peer's window, while the
// connection's send queue is short; the rest waits in the node's buffer.
void FlushSshOutput(Node& node);
// Ends the SSH session of a node that hangs up (EOF and CLOSE), before its socket closes.
void HangUpSsh(Node& node);

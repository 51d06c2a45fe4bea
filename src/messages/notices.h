// Live notices to callers: printed over the caller's input line at once, or queued while the
// caller's screen owns the display ("quiet") or takes no input, and shown at the next main menu.
// Invariants: viewdata and Minitel nodes never get notices; a node's queue holds at most
// kMaxQueuedNotices, the newest ones. Main thread only.
#pragma once
#include <cstddef>
#include <string>

#include "core/node.h"

// A quiet caller's queue keeps only this many notices, dropping the oldest.
constexpr size_t kMaxQueuedNotices = 200;

void NotifyNode(Node& node, const std::string& text);
void NotifyAll(const std::string& text, int64_t exceptNode);
// The notice to every node in use whose caller is that user, whatever screen it is on.
void NotifyUserNodes(int64_t userId, const std::string& text);
// Draws the notices that waited while the node was quiet over its current prompt, oldest first,
// once the node is no longer quiet; the queue is emptied.
void DeliverHeldNotices(Node& node);

// One step of a node each main-loop pass (output flush and pacing, time limits, the hang-up
// drain), when the next of those falls due, and the board's part of the two ends the node table
// calls back through its hooks (node_io.h): the flush by connection kind and the end of a call.
#pragma once
#include <cstdint>

#include "core/node.h"

void StepNode(Node& node);
// NodeFlushHook: the node's output sent the way of its connection kind.
void FlushOutputByKind(Node& node);
// NodeClosingHook: what ending the call means to every subsystem, before CloseNode frees the slot.
void EndCall(Node& node);
// The tick at which the node's next step has something to do without any input: a timer (the
// lone ESC, the end of terminal detection, a limit, the hang-up deadline), pacing tokens for
// waiting output, or at once when output waits that the socket would take. INT64_MAX when only
// input or the socket taking more output can give it work (and for a node not in use).
int64_t NodeNextDueMs(const Node& node);
// The loop's walk: StepNodesDue steps every node in use that has a timer due by the ticks
// NodesNextDueMs last noted, or may have other work (input or output since, a call ending, a
// transfer, ...); NodesNextDueMs notes each node's NodeNextDueMs and gives the earliest (worked
// out again for the nodes stepped or given work since the note, and for all once a second).
void StepNodesDue();
int64_t NodesNextDueMs();

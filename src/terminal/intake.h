// Connection intake: each accepted connection admitted (bans.h) and handed to its node or
// service by listener kind, socket events routed to their nodes' decoders, and the pass
// bookkeeping for the main loop: each connection takes a bounded amount of input a pass, and a
// node whose output backs up has its input held until the output drains.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/node.h"

void AcceptConnection(int listenerKind, Connection connection);
void DispatchConnectionInput(Connection connection);
void DispatchConnectionClosed(Connection connection);
void DispatchNodeInput(Node& node, const uint8_t* bytes, size_t count);
// Where a running transfer's bytes go (set by the transfer code); dropped while unset. It
// gives how many it took: fewer than count only when the transfer ended before the rest.
extern size_t (*TransferBytesHook)(Node& node, const uint8_t* bytes, size_t count);
int64_t CountNodesFromAddress(const std::string& address);
Node* NodeOfConnection(Connection connection);

// A new main-loop pass: every connection may take its share of input again; held input is let
// go once its node's output has drained (or the node or its caller is gone).
void StartIntakePass();
// The tick at which StartIntakePass has something to let go; INT64_MAX when nothing is held or
// every hold must still wait for output to drain.
int64_t IntakeNextDueMs();
// Whether the node's connection has handed it input in this pass.
bool NodeTookInputThisPass(int64_t number);

// A node that waits for an answer from the worker pool (a password checked, a hash made): its
// input is off meanwhile, and the answer finds it again only when it is still the same call
// in the same screen state. A ticket holds the node's number, a serial that is never used
// twice (kept in the node's var "waitFor", which every new call on the slot starts without)
// and the state; a hang-up, another caller on the slot or a move elsewhere drops the answer.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

struct NodeTicket {
    int64_t number = 0;
    std::string serial;
    int64_t state = 0;
};

// Turns the node's input off (step 0: keys typed meanwhile are ignored) and gives its ticket.
NodeTicket HoldNodeForAnswer(Node& node);
// The node the ticket was given for, when it still waits for this answer; the wait ends
// here. nullptr when the caller hung up, the slot holds another call, or the node moved on.
Node* NodeForAnswer(const NodeTicket& ticket);

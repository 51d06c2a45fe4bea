// Tickets for nodes that wait for a worker's answer.
#include "accounts/node_wait.h"

namespace {
// Matches late answers to nodes by a fresh serial: holding stores it in the node, and a successful
// lookup erases it, so each ticket works once.
const char kWaitVar[] = "waitFor";
int64_t lastSerial = 0;
}  // namespace

NodeTicket HoldNodeForAnswer(Node& node) {
    NodeTicket ticket{node.number, std::to_string(++lastSerial), node.state};
    node.vars[kWaitVar] = ticket.serial;
    node.step = kStepNone;
    return ticket;
}

Node* NodeForAnswer(const NodeTicket& ticket) {
    // Slot 0 is refused too, so a default ticket finds nothing.
    if (ticket.number < 1 || ticket.number >= kNodeSlots) return nullptr;
    Node& node = Nodes[ticket.number];
    if (!node.inUse || node.hangingUp || Var(node, kWaitVar) != ticket.serial ||
        node.state != ticket.state)
        return nullptr;
    node.vars.erase(kWaitVar);
    return &node;
}

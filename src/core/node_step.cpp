// Placeholder node step until the node issue lands.
#include "core/node_step.h"

void StepNode(Node&) {}
void FlushNodeOutput(Node&) {}
void CloseNode(Node& node) {
    if (!node.inUse) return;
    if (node.connection) NodeByConnection.erase(std::to_string(node.connection));
    node.inUse = 0;
}

// Placeholder until notices land.
#include "messages/notices.h"

void NotifyNode(Node& node, const std::string& text) {
    if (node.inUse) node.notices.push_back(text);
}
void NotifyAll(const std::string&, int64_t) {}

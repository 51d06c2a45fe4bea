// Live notices to callers: printed over the prompt at once, or queued while the caller is busy.
#pragma once
#include <string>

#include "core/node.h"

void NotifyNode(Node& node, const std::string& text);
void NotifyAll(const std::string& text, int64_t exceptNode);

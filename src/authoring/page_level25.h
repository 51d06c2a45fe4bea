// Level 2.5 editing in the page editor: the key after ^V, and its answers turned into X/26
// enhancements, the screen colour and colour-table entries of the page in the editor's buffer.
#pragma once
#include <string>

#include "core/node.h"

inline constexpr const char* kNoRoomText = "|12The page has no room for more.";

void HandleLevel25Key(Node& node, const std::string& key);
// True when the page changed; *noRoom set when an enhancement did not fit.
bool ApplyLevel25Answer(Node& node, const std::string& name, const std::string& answer,
                        bool* noRoom);

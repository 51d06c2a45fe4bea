// Stand-in screens for states whose real screens are not built yet. Each prints
// "|12Not available yet." and sends the caller back, after a key, to the state it came from
// (CallingState); with nowhere to go back to the call is ended.
#pragma once
#include <string>

#include "core/node.h"

void ShowNotAvailable(Node& node);
void InputNotAvailable(Node& node, const std::string& text);

// The Following screen (states 91 and 92): the caller's unseen alerts (at most 30, oldest
// first), read in the reader, and what they follow (at most 20, lettered a to t) with ways to
// follow an area or a writer and to stop a follow. Opening any listed alert marks every listed
// alert seen, and no other. Main thread only.
#pragma once
#include <string>

#include "core/node.h"

void ShowFollowing(Node& node);
void HandleFollowingInput(Node& node, const std::string& line);
void HandleFollowAskInput(Node& node, const std::string& line);

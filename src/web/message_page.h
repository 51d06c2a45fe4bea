// A public message with its reactions and its thread: shown only when its area is public (no
// read group, read level 10 or less; a message whose area row is gone counts as public).
#pragma once
#include <cstdint>
#include <string>

// "" when there is nothing to show.
std::string BuildMessagePage(int64_t id);

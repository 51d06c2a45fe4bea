// A public message with its reactions and its thread.
#pragma once
#include <cstdint>
#include <string>

// "" when there is nothing to show.
std::string BuildMessagePage(int64_t id);

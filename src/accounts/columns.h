// Fixed-width columns for the lists: a text cut to its first w characters when longer and
// padded with spaces when shorter, on the right (left-aligned) or on the left (right-aligned).
// Widths count code points.
#pragma once
#include <cstdint>
#include <string>

std::string LeftAligned(const std::string& text, int64_t width);
std::string RightAligned(const std::string& text, int64_t width);

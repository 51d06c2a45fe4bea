// The public linked-boards page (/orvlink): the boards of the board network heard from lately,
// with links to call them.
#pragma once
#include <string>

std::string BuildOrvlinkPage();

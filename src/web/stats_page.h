// The public numbers page (/stats): totals, calls and messages a day, when people call, the
// top lists and the badges.
#pragma once
#include <string>

std::string BuildStatsPage();

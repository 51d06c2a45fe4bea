// The public league page (/league): the best players of every board in the league.
#pragma once
#include <string>

// The page's HTML; a board without a league gets a page that says so.
std::string BuildLeaguePage();

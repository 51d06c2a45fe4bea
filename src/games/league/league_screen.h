// The league table on the terminal (state 98): the three best of every game in the league.
#pragma once
#include "core/node.h"

void ShowLeagueTable(Node& node);

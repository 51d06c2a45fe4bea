// Your stats and System information: plain screens that end with "Press a key" back to the
// main menu.
#pragma once
#include "core/node.h"
#include "core/version.h"

void ShowYourStats(Node& node);
void ShowSystemInfo(Node& node);

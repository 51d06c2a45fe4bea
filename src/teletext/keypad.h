// Where viewdata and Minitel callers' keypad bytes go: every byte of those connection kinds.
#pragma once
#include "teletext/minitel.h"
#include "teletext/viewdata.h"

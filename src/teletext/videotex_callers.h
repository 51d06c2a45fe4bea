// The start of a viewdata or Minitel caller's call, for the viewdata and Minitel listeners and
// for serial lines in those modes: the caller goes straight onto the page service as a guest.
#pragma once
#include "core/node.h"

// Makes the node a viewdata caller on the page viewer.
void StartViewdataCaller(Node& node);
// Makes the node a Minitel caller on the teletext service (minitel.cpp).
void StartMinitelCaller(Node& node);

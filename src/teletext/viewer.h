// The teletext page viewer.
// Stub until its own screens and services land: every function here does nothing yet.
#pragma once
#include "core/node.h"

// Moves a page in view to its next subpage when its cycle time has passed.
void CycleSubpages(Node& node);

// The teletext page viewer; not built yet, so the call does nothing.
#pragma once
#include "core/node.h"

// Moves a page in view to its next subpage when its cycle time has passed.
void CycleSubpages(Node& node);

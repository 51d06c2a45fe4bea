// The Level 2.5 enhancement interpreter: rebuilds a page's effect list from its X/26 triplets.
// Not built yet: the effect list stays as it is.
#pragma once
#include "teletext/page.h"

void ApplyEnhancements(TeletextPage& page);

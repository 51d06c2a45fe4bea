// The periodic badge check: RunBadgeCheck awards badges that became due. Not built yet: does
// nothing.
#pragma once

void RunBadgeCheck();

// The counts of area_blocks kept in memory, so a count over an id range of an area sums the
// whole blocks without reading them: caught up from the rows inserted since (one statement),
// read again whole after any other change to messages, or a commit by another process.
// Main thread only.
#pragma once
#include <cstdint>

// The number of the area's messages with afterId < id <= upToId, as the block counts and the
// index give it. False (count untouched) when the kept counts can't serve now: inside a
// transaction, whose rows may yet be taken back.
bool KeptAreaCount(int64_t areaId, int64_t afterId, int64_t upToId, int64_t& count);
// Whether the kept counts serve now (caught up first when they can be): then KeptAreaCountNow
// gives counts as they are, with no further look, until the next write to messages. For a screen
// of many counts, so the check is made once for all of them.
bool KeptAreaCountsServe();
int64_t KeptAreaCountNow(int64_t areaId, int64_t afterId, int64_t upToId);

// The one source of game randomness: whole numbers uniform over a closed range. Seeded from
// the system's random device at first use; tests seed it to replay a game. Main thread only.
#pragma once
#include <cstdint>

// A whole number from a to b inclusive (a when b < a).
int64_t Random(int64_t a, int64_t b);
// Restarts the sequence from a fixed seed (tests).
void SeedRandom(uint64_t seed);

// Awarding badges to a user. Not built yet: awards nothing.
#pragma once
#include <cstdint>

// The number of badges this call gave the user (0 for a guest).
int AwardBadges(int64_t userId);

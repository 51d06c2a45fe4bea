// Awards the badges a user has newly earned. Not built yet: awards nothing.
#pragma once
#include <cstdint>

// The number of badges awarded.
int64_t AwardBadges(int64_t userId);

// Placeholder until badge awards are built.
#include "accounts/award_badges.h"

int64_t AwardBadges(int64_t) {
    return 0;
}

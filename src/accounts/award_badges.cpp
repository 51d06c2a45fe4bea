// Placeholder until the badge tests are built: nothing is awarded.
#include "accounts/award_badges.h"

int AwardBadges(int64_t) {
    return 0;
}

// The minute badge check over the node table.
#include "accounts/badges_check.h"

#include <algorithm>
#include <cstdint>

#include "accounts/badges.h"
#include "core/node.h"
#include "core/settings.h"
#include "platform/clock.h"

namespace {
int64_t lastCheckMs = 0;
}  // namespace

void RunBadgeCheck() {
    const int64_t now = TickMs();
    if (now - lastCheckMs <= 59999) return;
    lastCheckMs = now;
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        // AwardBadges may notify and print; read the user id first.
        const int64_t userId = Nodes[i].inUse ? Nodes[i].userId : 0;
        if (userId != 0) AwardBadges(userId);
    }
}

void ResetBadgeCheck() {
    lastCheckMs = 0;
}

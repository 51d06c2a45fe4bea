// AwardBadges lives with the badge definitions; this header is kept for the callers that name it.
#pragma once
#include "accounts/badges.h"

// Placeholder: nothing to do until this part of the server is built.
#include "accounts/badges_check.h"

void RunBadgeCheck() {}

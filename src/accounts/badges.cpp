// Badge definitions: the built-in list is filled in with the badge awards.
#include "accounts/badges.h"

void LoadBadgeDefinitions() {}

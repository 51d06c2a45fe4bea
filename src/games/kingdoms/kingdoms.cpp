// Empty bodies until this part of the server is built.
#include "games/kingdoms/kingdoms.h"

void CreateRealmTables() {}

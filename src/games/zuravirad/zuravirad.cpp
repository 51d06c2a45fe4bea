// Empty bodies until this part of the server is built.
#include "games/zuravirad/zuravirad.h"

void SetUpZuraviradTables() {}

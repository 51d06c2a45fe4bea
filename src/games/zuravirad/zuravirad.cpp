// Placeholder: nothing to do until this part of the server is built.
#include "games/zuravirad/zuravirad.h"

void SetUpZuraviradTables() {}

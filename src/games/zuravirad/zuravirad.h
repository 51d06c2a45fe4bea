// Zuravirad, space trading in seasons; not built yet, so the call does nothing.
#pragma once

// Reads [zuravirad] and makes its tables.
void SetUpZuraviradTables();

// Zuravirad, space trading in seasons: SetUpZuraviradTables reads [zuravirad] and makes its
// tables. Not built yet: does nothing.
#pragma once

void SetUpZuraviradTables();

// Kingdoms, ruling a realm; not built yet, so the call does nothing.
#pragma once

// Makes its tables.
void CreateRealmTables();

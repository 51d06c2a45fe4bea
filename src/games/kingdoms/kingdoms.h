// Kingdoms, ruling a realm: CreateRealmTables makes its tables. Not built yet: does nothing.
#pragma once

void CreateRealmTables();

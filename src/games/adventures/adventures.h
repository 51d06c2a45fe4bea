// The text adventures: CreateAdvSavesTable makes the saved-games table. Not built yet: does
// nothing.
#pragma once

void CreateAdvSavesTable();

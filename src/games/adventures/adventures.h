// The text adventures; not built yet, so the call does nothing.
#pragma once

// Makes the saved-games table.
void CreateAdvSavesTable();

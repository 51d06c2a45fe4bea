// The saved games of table adv_saves: one row per member and adventure, written after every
// command, so a game can be left at any time and carried on at the next call.
#pragma once
#include <cstdint>
#include <string>

// Makes the table at start-up.
void CreateAdvSavesTable();
// A new game of the loaded adventure, then the member's save of it over it; true when there
// was one.
bool LoadAdvSave(int64_t userId);
// The world state as the member's save of the loaded adventure; the handle and the start time
// are written only when the row is made, the time it was finished only the first time.
void StoreAdvSave(int64_t userId, const std::string& name);
void DeleteAdvSave(int64_t userId);

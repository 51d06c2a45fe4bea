// The teletext page store; not built yet, so it holds no pages and every call does nothing.
#pragma once
#include <cstdint>

// Reads every .tti file of the pages folder.
void ReloadPages();
// Reloads when the pages folder changed.
void CheckPagesFolder();
// The number of pages held, for the statistics.
int64_t TeletextPageCount();

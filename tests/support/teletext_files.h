// Teletext page files for tests: one page written as its own .tti file, and a POP/GPOP object
// page holding one active object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "teletext/page.h"

// Writes the page alone to the file through the page store, which is left empty.
bool WritePageFile(const TeletextPage& page, const std::string& path);
// An object page: the pointer table in row 1 with active object 0 at pointer 299, so its
// definition is the first of the triplets, which go into its OL,26 lines in order.
TeletextPage ActiveObjectPage(int64_t number, const std::vector<uint32_t>& triplets);

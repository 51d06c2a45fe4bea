// Telesoftware: the programs of files/telesoftware/ served as viewdata frames on the pages from
// [viewdata] telesoftware on.
#pragma once
#include <cstdint>

#include "core/node.h"

// Sends the telesoftware frame of the page and subpage when the page is one; the number of frames
// of that page (1 or more), or 0 when it is no telesoftware page.
int64_t TelesoftwareFrame(Node& node, int64_t page, int64_t subpage);

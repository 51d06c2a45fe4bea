// The CRC-32 table the transfer protocols use; BuildCrc32Table fills it once at process start.
// Not built yet: does nothing.
#pragma once

void BuildCrc32Table();

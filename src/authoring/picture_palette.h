// The 32 colours (0xRRGGBB) a sixel picture drawn without a page uses; all black until the
// picture code sets the colours it draws with. Main thread only.
#pragma once
#include <array>
#include <cstdint>

extern std::array<uint32_t, 32> PicturePalette;

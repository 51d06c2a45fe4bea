// The palette of pictures drawn without a page: starts all black.
#include "authoring/picture_palette.h"

std::array<uint32_t, 32> PicturePalette{};

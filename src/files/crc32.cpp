// Placeholder: nothing to do until this part of the server is built.
#include "files/crc32.h"

void BuildCrc32Table() {}

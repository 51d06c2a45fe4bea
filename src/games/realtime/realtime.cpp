// Empty bodies until this part of the server is built.
#include "games/realtime/realtime.h"

void InitDaruvivedPieces() {}
void TickGridRunners() {}
void TickDaruvived() {}

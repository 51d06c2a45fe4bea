// Empty bodies until this part of the server is built.
#include "federation/orvlink.h"

void LoadBoardLinkConfig() {}
void PumpBoardLinks() {}
void PumpLinkInfoAndFiles() {}

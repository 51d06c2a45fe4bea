// Empty bodies until this part of the server is built.
#include "games/adventures/adventures.h"

void CreateAdvSavesTable() {}

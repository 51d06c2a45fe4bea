// Empty bodies until this part of the server is built.
#include "teletext/viewer.h"

void CycleSubpages(Node&) {}

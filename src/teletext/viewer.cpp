// Stub: does nothing until the real code lands.
#include "teletext/viewer.h"

void CycleSubpages(Node&) {}

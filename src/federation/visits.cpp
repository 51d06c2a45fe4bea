// Stub: does nothing until the real code lands.
#include "federation/visits.h"

bool BoardNetworkOn = false;
void EndVisitOnClose(Node&) {}
void SendVisitorOutput(Node&) {}

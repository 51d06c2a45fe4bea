// Empty bodies until this part of the server is built.
#include "federation/visits.h"

bool BoardNetworkOn = false;
void EndVisitOnClose(Node&) {}
void SendVisitorOutput(Node&) {}

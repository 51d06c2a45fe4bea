// Placeholder: nothing to do until this part of the server is built.
#include "files/gateway.h"

void ReadGatewaySettings() {}
void PumpGatewayLinks() {}

// The gateway to other boards: ReadGatewaySettings reads [gateway]; PumpGatewayLinks relays each
// node's outgoing call. Not built yet: both do nothing.
#pragma once

void ReadGatewaySettings();
void PumpGatewayLinks();

// FidoNet's start-up and main-loop service: LoadFidoConfig reads [fido] and its links;
// PumpFidoNet runs BinkP sessions, calls, tossing and scanning. The echo maps, folders,
// nodelist import and the service itself are not built yet: PumpFidoNet does nothing.
#pragma once

void LoadFidoConfig();
void PumpFidoNet();

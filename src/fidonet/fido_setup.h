// FidoNet's start-up and main-loop service: LoadFidoConfig reads [fido] and its links,
// areas and nodelist; PumpFidoNet runs BinkP sessions, calls, tossing and scanning.
// Not built yet: both do nothing.
#pragma once

void LoadFidoConfig();
void PumpFidoNet();

// Placeholder: nothing to do until this part of the server is built.
#include "fidonet/fido_setup.h"

void LoadFidoConfig() {}
void PumpFidoNet() {}

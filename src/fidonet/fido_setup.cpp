// FidoNet start-up: the [fido] settings and the links; the main-loop service is a stand-in.
#include "fidonet/fido_setup.h"

#include "fidonet/fido_settings.h"

void LoadFidoConfig() {
    LoadFidoSettings();
}
void PumpFidoNet() {}

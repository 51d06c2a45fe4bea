// Stand-in: reads the [fido] settings; the links, areas, nodelist and service are not built yet.
#include "fidonet/fido_setup.h"

#include "fidonet/fido_settings.h"

void LoadFidoConfig() {
    LoadFidoSettings();
}
void PumpFidoNet() {}

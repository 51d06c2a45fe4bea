// Placeholders until the FidoNet transport lands.
#include "fidonet/fido_calls.h"

void ScanOutFidoMail() {}
void StartBinkpCall(const FidoLink&) {}
int64_t CountOutboundFiles(const FidoLink&) {
    return 0;
}

// What the sysop menu and the scheduler ask of FidoNet transport: the scan-out, a call to one
// link and the count of files waiting for a link. The transport is not built yet: the calls
// do nothing and the count is 0.
#pragma once
#include <cstdint>

#include "fidonet/fido_settings.h"

// Exports unsent echomail and queued netmail into packets for the links.
void ScanOutFidoMail();
// Starts a background call to the link unless one is running or it has no host.
void StartBinkpCall(const FidoLink& link);
// Regular files waiting in the link's outbound folder (".tmp" files not counted).
int64_t CountOutboundFiles(const FidoLink& link);

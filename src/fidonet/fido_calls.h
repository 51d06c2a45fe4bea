// What the sysop menu, the scheduler and the web sysop panel ask of FidoNet: the scan-out, a
// call to one link and the count of files waiting for a link. Main thread only.
#pragma once
#include <cstdint>

#include "fidonet/fido_settings.h"

// Exports unsent echomail and queued netmail into bundles for the links.
void ScanOutFidoMail();
// Starts a background call to the link unless one is running or it has no host. The calls
// themselves come with the BinkP mailer; until then the call time is noted and no thread runs.
void StartBinkpCall(FidoLink& link);
// Regular files waiting in the link's outbound folder (".tmp" files not counted).
int64_t CountOutboundFiles(const FidoLink& link);

// What the sysop menu, the scheduler and the web sysop panel ask of FidoNet: the scan-out, a
// call to one link and the count of files waiting for a link. Main thread only.
#pragma once
#include <cstdint>

#include "fidonet/fido_settings.h"

// Exports unsent echomail and queued netmail into bundles for the links.
void ScanOutFidoMail();
// Starts a background call to the link (RunBinkpCall on a thread of its own) unless one is
// running or it has no host; the call time is noted.
void StartBinkpCall(FidoLink& link);
// Regular files waiting in the link's outbound folder (".tmp" files not counted).
int64_t CountOutboundFiles(const FidoLink& link);

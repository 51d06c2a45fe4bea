// FidoNet's start-up and main-loop service. LoadFidoConfig reads [fido] and its links, makes
// the folders, binds the echo areas, imports the nodelist and rebuilds the crash destinations;
// PumpFidoNet decides the calls, runs the crash mail and the toss, and scans out every 20 s
// (3 s while FastScanOut). Main thread only.
#pragma once
#include <cstdint>

void LoadFidoConfig();
void PumpFidoNet();
// Tests: the service's timers back to their start.
void ResetFidoService();
// The tick of the service's first pass; 0 before it.
int64_t FidoServiceStart();

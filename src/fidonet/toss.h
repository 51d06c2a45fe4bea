// Inbound tossing: the packets, bundles and TIC files the calls brought in. Main thread only.
#pragma once

// Tosses what waits in the inbound folders (after calls and answering sessions).
void TossAfterCalls();

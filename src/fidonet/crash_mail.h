// Crash mail: netmail for nodes that are not links, delivered by the board's own calls to
// their nodelist hosts. Main thread only.
#pragma once

// One turn of the crash destinations' calls (from PumpFidoNet).
void PumpCrashMail();

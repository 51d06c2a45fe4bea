// The web server; not built yet, so the call does nothing.
#pragma once

// Sends finished responses and closes idle HTTP connections.
void PumpWebOutput();

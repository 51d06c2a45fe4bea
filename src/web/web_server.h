// The web server: PumpWebOutput sends finished responses and closes idle HTTP connections.
// Not built yet: does nothing.
#pragma once

void PumpWebOutput();

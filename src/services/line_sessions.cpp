// Empty bodies until this part of the server is built.
#include "services/line_sessions.h"

void PumpLineSessions() {}
void PumpStartTlsRelays() {}

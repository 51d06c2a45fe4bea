// Empty bodies until this part of the server is built.
#include "services/request_sessions.h"

void PumpRequestSessions() {}

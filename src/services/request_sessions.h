// Gopher, finger and gemini sessions: PumpRequestSessions sends answers and closes finished or
// idle sessions. Not built yet: does nothing.
#pragma once

void PumpRequestSessions();

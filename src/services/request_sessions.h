// Gopher, finger and gemini sessions; not built yet, so the call does nothing.
#pragma once

// Sends answers and closes finished or idle sessions.
void PumpRequestSessions();

// NNTP, POP3, SMTP and IRC sessions; not built yet, so both calls do nothing.
#pragma once

// Sends queued output and applies idle rules.
void PumpLineSessions();
// Moves the bytes of STARTTLS relay legs.
void PumpStartTlsRelays();

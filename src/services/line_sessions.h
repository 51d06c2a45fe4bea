// NNTP, POP3, SMTP and IRC sessions: PumpLineSessions sends queued output and applies idle
// rules; PumpStartTlsRelays moves bytes of STARTTLS relay legs. Not built yet: both do nothing.
#pragma once

void PumpLineSessions();
void PumpStartTlsRelays();

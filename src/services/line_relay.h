// STARTTLS by relay: a plain session becomes a byte pipe to the server's own TLS listener of
// the same protocol, over a loopback leg; the TLS side takes the client's address from the
// hand-over waiting for it. Main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "services/line_sessions.h"

// A hand-over waiting for its leg to arrive on the TLS listener. The leg's local port is the
// peer port the TLS side sees, so each hand-over is taken by its own leg and no other.
struct StartTlsHandOver {
    int64_t protocol = 0;
    std::string peer;
    int64_t madeMs = 0;
    int legPort = 0;
};
extern std::deque<StartTlsHandOver> StartTlsPending;
// Relay leg -> the client's plain connection.
extern std::map<Connection, Connection> RelayLegMap;

// For a TLS session from the loopback address: takes the hand-over of its leg (same protocol,
// younger than 30 s, leg port equal to the session's peer port) and gives the session the
// client's address; false when there is none.
bool TakeStartTlsHandOver(LineSession& session);
// Forgets the leg and closes it.
void DropRelayLeg(Connection leg);
bool RelayLegsOpen();
void ResetStartTlsRelays();

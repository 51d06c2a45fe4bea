// The closers: threads that finish connections the loop has let go of, so that the last send,
// the shutdown, the wait for the peer's end and the close cost the loop nothing. A closer
// touches no board state: it owns the descriptor and a copy of the bytes, nothing else.
#pragma once
#include <cstdint>
#include <string>

// Sends bytes on the plain, non-blocking socket fd, shuts the sending side, reads and drops
// what the peer still sends until it ends (so that the close resets nothing), then closes fd.
// A send that the socket does not take within sendLimitMs, or a peer that does not end within
// lingerLimitMs of the shutdown, is cut short by the close. From now on fd is the closer's.
void HandToCloser(int fd, std::string bytes, int64_t sendLimitMs, int64_t lingerLimitMs);
// Connections handed over and not closed yet (tests).
int64_t CloserConnectionsOpen();

// The closers: threads that finish connections the loop has let go of, so that the last send,
// the shutdown (on loopback it carries the peer's receive too), any wait for the peer's end and
// the close cost the loop nothing. A closer touches no board state: it owns the descriptor and
// a copy of the bytes, nothing else.
#pragma once
#include <cstdint>
#include <string>

// Sends bytes on the plain, non-blocking socket fd, shuts the sending side and closes fd; a
// peer that has sent more input first has it read and dropped until its end (so that the
// close resets nothing).
// A send that the socket does not take within sendLimitMs, or a peer that does not end within
// lingerLimitMs of the shutdown, is cut short by the close. From now on fd is the closer's.
void HandToCloser(int fd, std::string bytes, int64_t sendLimitMs, int64_t lingerLimitMs);
// Shuts the sending side of fd; if the peer has sent nothing unread, closes fd too (true).
// False: input waits unread, and fd is still open (closing it now would reset the connection).
bool ShutAndCloseIfQuiet(int fd);
// Connections handed over and not closed yet (tests).
int64_t CloserConnectionsOpen();

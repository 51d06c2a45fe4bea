// The main loop's wait on the socket layer: it ends early when a socket has something to report
// (a caller connects or types, a socket takes more output, a TLS handshake moves on), so the
// loop sleeps until the next event or its next timer and no longer.
#pragma once
#include <cstdint>

// Ends a pass's round of events (input left unread becomes reportable again) and waits up to ms
// for socket activity; a pass that has work waiting (queued events, unread input, a closed
// socket to report) returns at once. Sleeps ms when no socket is open. True when it ended
// early because something became ready or was waiting; false after the full time.
bool WaitForSocketActivity(int ms);
// The tick at which the socket layer's own timers fall due (a TLS handshake's or a closing
// socket's time limit, a listener resting after running out of descriptors); INT64_MAX when
// none runs.
int64_t SocketNextDueMs();
// Ends the main loop's current wait (or the next one) at once. Safe from any thread: a worker
// calls it after handing the loop an answer to take in its next pass.
void WakeMainLoop();

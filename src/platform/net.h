// The socket layer: listeners, non-blocking connections (plain or TLS) and one poll over all
// of them. A connection is known to the rest of the server only by its identity, a positive
// number that is never reused while the process runs; 0 means none.
#pragma once
#include <cstdint>
#include <string>

using Connection = int64_t;

enum SocketEventKind : int { kSocketNoEvent = 0, kSocketAccepted = 1, kSocketData = 2, kSocketClosed = 4 };

struct SocketEvent {
    int kind = kSocketNoEvent;
    int listenerKind = 0;  // for kSocketAccepted
    Connection connection = 0;
};

// The next event without waiting; kind 0 when there is none.
SocketEvent NextSocketEvent();

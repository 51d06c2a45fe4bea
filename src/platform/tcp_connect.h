// An outgoing IPv4 TCP connection made by a worker thread: the name lookup and the connect
// both block that thread (never the main loop), bounded by one time-out. The descriptor comes
// back non-blocking and close-on-exec, ready for AdoptConnectedSocket on the main thread.
#pragma once
#include <string>

// Connects to host (a dotted IPv4 address or a name with an IPv4 address) and port within
// timeoutMs; the connected descriptor, or -1.
int ConnectTcpIpv4(const std::string& host, int port, int timeoutMs);

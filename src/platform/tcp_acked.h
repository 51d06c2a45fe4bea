// What a TCP peer has acknowledged of a socket's output: it grows only while the peer's
// program reads (beyond what the peer's receive buffer holds), unlike what the socket takes,
// which the local send buffer absorbs by the megabyte. Linux's TCP_INFO.
#pragma once
#include <cstdint>

// Bytes of the socket's output the peer has acknowledged; -1 when the system can't tell.
int64_t TcpBytesAcked(int fd);

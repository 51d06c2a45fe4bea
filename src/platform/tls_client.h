// The TLS client side (OpenSSL) for a call thread's own connected socket: the handshake, with
// or without a check of the server's certificate and host name against the system's CA store.
// The session it gives is read, written and ended with tls.h's TlsRead, TlsPending, TlsWrite
// and TlsEndSession, which touch that session alone: any thread may run its own.
#pragma once
#include <string>

#include "platform/tls.h"

// Runs the handshake on a connected non-blocking socket within timeoutMs. verify: the
// certificate must chain to the system's CA store and name host. Null on failure, with why
// in error; the socket stays the caller's either way (TlsEndSession frees the session only).
TlsSession TlsClientStart(int fd, const std::string& host, bool verify, int timeoutMs,
                          std::string& error);

// The TLS client side (OpenSSL) for a call thread's own connected socket: the handshake, with
// or without a check of the server's certificate and host name against the system's CA store,
// then reads and writes that never block. No shared state: any thread may run its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct TlsClient;

// Runs the handshake on a connected non-blocking socket within timeoutMs. verify: the
// certificate must chain to the system's CA store and name host. Null on failure, with why
// in error; the socket stays the caller's either way.
TlsClient* TlsClientStart(int fd, const std::string& host, bool verify, int timeoutMs,
                          std::string& error);
// > 0 bytes read, 0 nothing yet, -1 closed or broken.
int64_t TlsClientRead(TlsClient* client, uint8_t* buffer, size_t max);
// True when decrypted bytes wait that no socket readiness will announce.
bool TlsClientPending(TlsClient* client);
// >= 0 bytes written (0: the socket is full), -1 broken.
int64_t TlsClientWrite(TlsClient* client, const uint8_t* bytes, size_t count);
// Sends the close notice when it can and frees the client (not the socket).
void TlsClientEnd(TlsClient* client);

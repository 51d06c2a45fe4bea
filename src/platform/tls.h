// The TLS layer (OpenSSL) under the socket layer: the server credentials, one session per TLS
// connection, and the making of a P-256 key with a self-signed certificate.
// Main thread only, but for a session's reads, writes and end: they touch that session alone,
// so a call thread runs its own client session (tls_client.h) through them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ssl_st;
using TlsSession = ssl_st*;

bool SetTlsServerCredentials(const std::string& keyPath, const std::string& certPath);
bool HasTlsServerCredentials();
void ForgetTlsServerCredentials();

// A server session on a connected non-blocking socket; nullptr without credentials.
TlsSession TlsStartServerSession(int fd);
// 1 done, 0 not yet (call again when the socket is ready), -1 failed.
int TlsHandshake(TlsSession session);
// > 0 bytes read, 0 nothing yet, -1 closed or broken.
int64_t TlsRead(TlsSession session, uint8_t* buffer, size_t max);
// True when the session holds bytes already decrypted that no socket readiness will announce.
bool TlsPending(TlsSession session);
// >= 0 bytes written (0: the socket is full), -1 broken.
int64_t TlsWrite(TlsSession session, const uint8_t* bytes, size_t count);
// Sends the close notice when it can and frees the session.
void TlsEndSession(TlsSession session);

// A new P-256 key and a self-signed certificate for the names (host names or IP addresses;
// the first is also the subject), valid from now + startOffsetSeconds for validSeconds.
// False when a name can't go into a certificate or the making fails.
bool MakeTlsKeyAndCertificate(const std::vector<std::string>& names, int64_t startOffsetSeconds,
                              int64_t validSeconds, std::string& keyPem, std::string& certPem);
// True when the file holds a PEM certificate whose validity has not ended.
bool TlsCertificateFileCurrent(const std::string& path);

// The socket layer: listeners, non-blocking connections (plain or TLS) and one poll over all
// of them. A connection is known to the rest of the server only by its identity, a positive
// number that is never reused while the process runs; 0 means none.
// Everything here runs on the main thread; nothing blocks: sends are queued and flushed as the
// socket takes them, reads come from what the poll already pulled in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

using Connection = int64_t;

enum SocketEventKind : int {
    kSocketNoEvent = 0,
    kSocketAccepted = 1,
    kSocketData = 2,
    kSocketClosed = 4
};

struct SocketEvent {
    int kind = kSocketNoEvent;
    int listenerKind = 0;  // for kSocketAccepted
    Connection connection = 0;
};

// The next event without waiting; kind 0 when there is none. One event a call. An accept on a
// TLS listener is reported once its handshake is done; a closed connection is reported once and
// its identity is forgotten afterwards.
SocketEvent NextSocketEvent();

// Listens on the bind address (empty, "0.0.0.0" or "::": every local address, IPv6 and IPv4
// where the system allows) and port (0: a free port). Accepted connections carry the kind.
// Gives the port listened on, or 0 on failure (TLS without server credentials fails too).
int ListenOnPort(int listenerKind, int port, const std::string& bindAddress, bool tls);

// Takes a connected non-blocking descriptor (an outgoing connect made elsewhere) into the poll
// as a connection whose events carry listenerKind; its identity, or 0 (the descriptor is then
// still the caller's). Main thread only, like the rest.
Connection AdoptConnectedSocket(int fd, int listenerKind);

// Up to max bytes already received; 0 when none is waiting (or the connection is unknown).
// Input left unread is reported by a data event again in the next main-loop pass.
int64_t ReadConnection(Connection connection, uint8_t* buffer, size_t max);
// While held, nothing more is read from the socket and no data event is given for it (the peer
// is held back by TCP); a peer that closes meanwhile is still noticed (ConnectionPeerClosed),
// and a broken one still gives its closed event.
void HoldConnectionInput(Connection connection, bool hold);
// True once the peer has shut its side (or the socket broke, or the connection is unknown).
bool ConnectionPeerClosed(Connection connection);
// For a connection whose peer has closed: forgets its unread input, so that its closed event
// comes next instead of the rest of what it sent.
void DropClosedConnectionInput(Connection connection);
// Queues bytes for sending; gives the number taken (all of them unless the queue is full), or
// -1 for an unknown or broken connection.
int64_t SendConnection(Connection connection, const uint8_t* bytes, size_t count);
// Hands bytes to the socket as it can take them now, queueing at most a little (64 KB) beyond
// that; gives the number taken (fewer than count when the socket is full: EPOLLOUT then wakes
// the loop once it takes more), or -1 for an unknown or broken connection. For senders that
// keep their own backlog, such as a node's output buffer.
int64_t OfferConnection(Connection connection, const uint8_t* bytes, size_t count);
// OfferConnection for count bytes of an open file from offset, handed from the file to a plain
// socket by the kernel (sendfile), with no copy through the program; the file's own position
// is left alone. Fewer than count when the socket is full (EPOLLOUT then wakes the loop once it
// takes more; until then 0 at once), kFileEnded when the file has nothing at offset, and
// kFileNotOffered when this connection can't (TLS: read and write instead).
inline constexpr int64_t kFileNotOffered = -2;
inline constexpr int64_t kFileEnded = -3;
int64_t OfferConnectionFile(Connection connection, int fileFd, int64_t offset, size_t count);
int64_t SendConnectionText(Connection connection, const std::string& text);
// Bytes queued but not yet taken by the socket.
int64_t QueuedSendBytes(Connection connection);
// Bytes of the connection's output its peer has acknowledged: they grow only while the peer
// reads. -1 for an unknown or broken connection, or when the system can't tell.
int64_t ConnectionBytesAcked(Connection connection);
// Closes the connection; what is queued is still sent (for at most 5 s). No event follows.
void CloseConnection(Connection connection);
// Sends bytes and closes like CloseConnection (no event follows; bytes is taken; true). While
// other socket events wait, off the loop: a closer thread sends, shuts and closes, with the same
// limits. The bytes and the end leave together; a peer that has sent nothing more is not waited
// for, one still sending is drained until its end (so the close resets nothing). False, with
// nothing done, for a connection that can't (TLS, output queued, over 64 KB, gone): the caller
// then sends and closes it as usual.
bool CloseConnectionAfter(Connection connection, std::string& bytes);
// The peer's address as text: IPv4 dotted (also for IPv4-mapped IPv6), IPv6 compressed.
std::string ConnectionAddress(Connection connection);
// The local and the peer's port of the connection; 0 when unknown.
int ConnectionLocalPort(Connection connection);
int ConnectionPeerPort(Connection connection);
bool IsTlsConnection(Connection connection);
bool ConnectionExists(Connection connection);
// A number the connection's owner keeps with it (0 until set; no-op for an unknown one), so
// that the owner's record is found from the connection without a lookup of its own.
void SetConnectionTag(Connection connection, int64_t tag);
int64_t ConnectionTag(Connection connection);

// TLS server credentials from PEM files; false (and the old ones kept) when unusable.
bool SetTlsServerCredentials(const std::string& keyPath, const std::string& certPath);
bool HasTlsServerCredentials();

// Closes every connection and listener (at exit).
void CloseAllSockets();
// For tests: closes everything and forgets the credentials. Identities are still never reused.
void ResetSocketLayer();

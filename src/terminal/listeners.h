// Listeners and connection intake: opening every listener of [network] and [tls], admitting or
// refusing each connection (bans, rates, per-address limits) and routing socket events.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/node.h"

enum ListenerKind : int {
    kListenTelnet = 0,
    kListenRaw = 1,
    kListenViewdata = 2,
    kListenHttp = 3,
    kListenTelnetTls = 4,
    kListenHttps = 5,
    kListenMinitel = 6,
    kListenBinkp = 7,
    kListenSsh = 8,
    kListenRlogin = 9,
    kListenGopher = 10,
    kListenFinger = 11,
    kListenNntp = 12,
    kListenPop3 = 13,
    kListenSmtp = 14,
    kListenIrc = 15,
    kListenNntpTls = 16,
    kListenPop3Tls = 17,
    kListenSmtpTls = 18,
    kListenIrcTls = 19,
    kListenBinkpTls = 20,
    kListenGemini = 21,
    kListenBoardLink = 22
};

// Set when any TLS listener opened.
extern bool TlsListening;

// Opens every listener the settings ask for; the number that opened. A bind address that isn't
// this computer's is logged once, and then none is tried.
int StartListeners();
// For the "is up" line: " (not listening: http on port 8080, SSH on port 2222)" naming the
// listeners that failed to open, or empty when none did.
std::string FailedListenersNote();
bool OpenListener(int kind, int port, const std::string& label, bool tls);
void AcceptConnection(int listenerKind, Connection connection);
void DispatchConnectionInput(Connection connection);
void DispatchConnectionClosed(Connection connection);
void DispatchNodeInput(Node& node, const uint8_t* bytes, size_t count);
// Where a running transfer's bytes go (set by the transfer code); dropped while unset. It
// gives how many it took: fewer than count only when the transfer ended before the rest.
extern size_t (*TransferBytesHook)(Node& node, const uint8_t* bytes, size_t count);

// Admission and bans.
bool AdmitAddress(const std::string& address, std::string& reason, bool countConnects);
void CountAddressFailure(const std::string& address);
// Stores a ban (0 minutes: for ever) and logs it; false when the address is allowed or the
// ban could not be stored.
bool BanAddress(const std::string& address, int64_t minutes, const std::string& reason);
std::string BanReason(const std::string& address);
bool IsAllowedAddress(const std::string& address);
bool IsLocalAddress(const std::string& address);
int64_t CountNodesFromAddress(const std::string& address);
Node* NodeOfConnection(Connection connection);
// Entries in the per-address connection-count and wrong-password maps (tests).
size_t ConnectCountEntries();
size_t AddressFailureEntries();
// Forgets the per-address maps and the TLS flag (tests).
void ResetIntake();

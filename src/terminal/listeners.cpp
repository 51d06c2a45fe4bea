// Placeholder intake until the connections issue lands.
#include "terminal/listeners.h"

int StartListeners() { return 0; }
void AcceptConnection(int, Connection) {}
void DispatchConnectionInput(Connection) {}
void DispatchConnectionClosed(Connection) {}
void DispatchNodeInput(Node&, const uint8_t*, size_t) {}
void CountAddressFailure(const std::string&) {}
void BanAddress(const std::string&, int64_t, const std::string&) {}
std::string BanReason(const std::string&) { return {}; }
bool IsAllowedAddress(const std::string&) { return false; }
bool IsLocalAddress(const std::string& address) { return address == "127.0.0.1" || address == "::1"; }
int64_t CountNodesFromAddress(const std::string&) { return 0; }
Node* NodeOfConnection(Connection) { return nullptr; }

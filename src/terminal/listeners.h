// Listeners and connection intake: opening every listener of [network] and [tls], admitting or
// refusing each connection (bans, rates, per-address limits) and routing socket events.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/node.h"

int StartListeners();
void AcceptConnection(int listenerKind, Connection connection);
void DispatchConnectionInput(Connection connection);
void DispatchConnectionClosed(Connection connection);
void DispatchNodeInput(Node& node, const uint8_t* bytes, size_t count);
void CountAddressFailure(const std::string& address);
void BanAddress(const std::string& address, int64_t minutes, const std::string& reason);
std::string BanReason(const std::string& address);
bool IsAllowedAddress(const std::string& address);
bool IsLocalAddress(const std::string& address);
int64_t CountNodesFromAddress(const std::string& address);
Node* NodeOfConnection(Connection connection);

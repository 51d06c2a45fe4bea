// Admission of addresses: the ban table, the allow list, the per-minute connection count with
// its automatic ban, the wrong-password count with its ban, and the local-address test.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

bool AdmitAddress(const std::string& address, std::string& reason, bool countConnects);
void CountAddressFailure(const std::string& address);
// Stores a ban (0 minutes: for ever) and logs it; false when the address is allowed or the
// ban could not be stored.
bool BanAddress(const std::string& address, int64_t minutes, const std::string& reason);
std::string BanReason(const std::string& address);
bool IsAllowedAddress(const std::string& address);
bool IsLocalAddress(const std::string& address);
// Entries in the per-address connection-count and wrong-password maps (tests).
size_t ConnectCountEntries();
size_t AddressFailureEntries();
// Forgets the per-address maps and the TLS flag (tests).
void ResetIntake();

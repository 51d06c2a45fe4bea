// Whether the listeners' bind address belongs to this computer, asked once before they open,
// so that a wrong address is named as such instead of failing every port in turn.
#pragma once
#include <string>

// True for the empty address, "::" and "0.0.0.0" (every address), and for an address (or name)
// that a socket of this computer can be bound to; false when it doesn't resolve or isn't one of
// this computer's.
bool IsBindableAddress(const std::string& address);

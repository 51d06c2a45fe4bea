// FidoNet addresses: zone:net/node.point, read from text and written back. A domain after an
// "@" (21:1/100@fidonet) is accepted on reading and not kept. No state: any thread may call
// these.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct FidoAddress {
    int64_t zone = 0;
    int64_t net = 0;
    int64_t node = 0;
    int64_t point = 0;  // 0: no point
};

// Reads the text before the first "@", trimmed of spaces. False when it lacks ":" or "/"
// (out is then left alone); otherwise the four numbers are stored in out, and the result is
// true when zone > 0, net >= 0 and node >= 0. The point is not checked.
bool ParseFidoAddress(std::string_view text, FidoAddress& out);
// "zone:net/node", with "." and the point only when the point is not 0.
std::string FormatFidoAddress(const FidoAddress& address);
// True when zone, net, node and point are all equal.
bool FidoAddressEquals(const FidoAddress& a, const FidoAddress& b);
// The integer of an address field: leading spaces skipped, an optional "-" or "+", then the
// decimal digits up to the first other character; no digits give 0. Over-long numbers wrap.
int64_t FidoNumber(std::string_view text);

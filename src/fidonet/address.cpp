// Reading and writing FidoNet addresses.
#include "fidonet/address.h"

#include "core/text.h"

namespace {

// The text up to the first c (all of it when there is none).
std::string_view UpTo(std::string_view text, char c) {
    const size_t at = text.find(c);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

// The text after the first c, up to the next c or the end; empty when there is no c.
std::string_view AfterFirst(std::string_view text, char c) {
    const size_t at = text.find(c);
    if (at == std::string_view::npos) return {};
    return UpTo(text.substr(at + 1), c);
}

}  // namespace

int64_t FidoNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Unsigned arithmetic so that a very long number wraps instead of overflowing.
    uint64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
    if (negative) n = ~n + 1;
    return static_cast<int64_t>(n);
}

bool ParseFidoAddress(std::string_view text, FidoAddress& out) {
    const std::string t = TrimSpaces(UpTo(text, '@'));
    if (t.find(':') == std::string_view::npos || t.find('/') == std::string_view::npos)
        return false;
    const std::string_view zoneText = UpTo(t, ':');
    const std::string_view rest = AfterFirst(t, ':');
    const std::string_view netText = UpTo(rest, '/');
    const std::string_view nodePart = AfterFirst(rest, '/');
    const std::string_view nodeText = UpTo(nodePart, '.');
    const std::string_view pointText = AfterFirst(nodePart, '.');
    out.zone = FidoNumber(zoneText);
    out.net = FidoNumber(netText);
    out.node = FidoNumber(nodeText);
    out.point = FidoNumber(pointText);
    return out.zone > 0 && out.net >= 0 && out.node >= 0;
}

std::string FormatFidoAddress(const FidoAddress& address) {
    std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                       std::to_string(address.node);
    if (address.point != 0) text += "." + std::to_string(address.point);
    return text;
}

bool FidoAddressEquals(const FidoAddress& a, const FidoAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

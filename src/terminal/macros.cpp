// @MACRO@ values: the caller, the node and the board as text.
#include <cstdio>

#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "platform/clock.h"
#include "terminal/output.h"

namespace {

// Looks up the name found between two "@" marks and returns its current value as text, for
// RenderPipeRun to emit. Names match in any case, and numbers in dates and times are padded to two
// digits, so 9:05 gives "09:05".
std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

std::string ExpandMacro(Node& node, const std::string& name) {
    const std::string key = UpperAscii(name);
    if (key == "USER") return node.handle;
    if (key == "NODE") return std::to_string(node.number);
    if (key == "BBS") return BoardSettings.name;
    if (key == "SYSOP") return BoardSettings.sysop;
    if (key == "LOCATION") return BoardSettings.location;
    if (key == "LEVEL") return std::to_string(node.level);
    if (key == "DATE" || key == "TIME") {
        LocalTime t = SplitLocalSeconds(NowSeconds());
        if (key == "TIME") return TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.day, t.month, t.year);
        return buf;
    }
    if (key == "VERSION") return kSoftwareVersion;
    if (key == "IFACE") return node.iface;
    if (key == "NODES") return std::to_string(CountActiveNodes());
    if (key == "TIMELEFT") {
        // From 9999 minutes up the caller counts as having no limit; 9998 is still written out as
        // a time.
        int64_t left = MinutesLeft(node);
        return left >= 9999 ? "unlimited" : MinutesText(left);
    }
    // An unknown name comes back with its marks and its own case, so ordinary text between two "@"
    // shows as typed.
    return "@" + name + "@";
}

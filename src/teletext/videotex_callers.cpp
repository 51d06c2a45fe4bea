// Stand-in for the viewdata caller start: say the service isn't there and hang up. The
// Minitel caller start is in minitel.cpp.
#include "teletext/videotex_callers.h"

#include "terminal/output.h"

namespace {
void NotAvailable(Node& node) {
    PrintLine(node, "|12Not available yet.");
    HangUp(node);
}
}  // namespace

void StartViewdataCaller(Node& node) {
    NotAvailable(node);
}

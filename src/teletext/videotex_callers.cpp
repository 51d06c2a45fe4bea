// Stand-ins for the viewdata and Minitel caller starts: say the service isn't there and hang up.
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
void StartMinitelCaller(Node& node) {
    NotAvailable(node);
}

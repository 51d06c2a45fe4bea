// The start of a viewdata caller's call (the Minitel start is beside the Minitel service).
#include "teletext/videotex_callers.h"

#include "accounts/accounts.h"
#include "core/log.h"
#include "core/settings.h"
#include "teletext/viewdata.h"

void StartViewdataCaller(Node& node) {
    // A guest on the page service: the keypad takes every byte, so no screen is shown.
    node.handle = "viewdata";
    node.level = kLevelGuest;
    node.state = kStateTeletext;
    node.step = kStepKey;
    RecordCall(0, "(viewdata)", node.number, node.iface);
    LogLine("node " + std::to_string(node.number) + ": viewdata caller from " + node.address);
    GoToViewdataFrame(node, BoardSettings.start_page, false);
}

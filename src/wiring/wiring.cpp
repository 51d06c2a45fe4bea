// InstallWiring: the foundation's call-backs set to the board's functions, by one explicit call
// (no self-registering objects, which a static library's link would leave out).
#include "wiring/wiring.h"

#include "accounts/badges.h"
#include "core/node_io.h"
#include "wiring/node_step.h"
#include "wiring/schedule_actions.h"

void InstallWiring() {
    NodeFlushHook = FlushOutputByKind;
    NodeClosingHook = EndCall;
    InstallScheduleActions();
    LoadBadgeDefinitions();
}

// The single-threaded main loop: socket events, node steps and every subsystem's service, in
// a fixed order each pass, sleeping only when idle.
#include "accounts/badges_check.h"
#include "accounts/console.h"
#include "authoring/feeds.h"
#include "authoring/inserter.h"
#include "core/console_screen.h"
#include "core/node.h"
#include "core/node_step.h"
#include "core/scheduler.h"
#include "core/settings.h"
#include "core/startup.h"
#include "federation/activitypub.h"
#include "federation/orvlink.h"
#include "fidonet/fido_setup.h"
#include "files/gateway.h"
#include "games/league/league.h"
#include "games/realtime/realtime.h"
#include "platform/clock.h"
#include "platform/socket_wait.h"
#include "platform/work_pool.h"
#include "services/line_sessions.h"
#include "services/request_sessions.h"
#include "teletext/page_store.h"
#include "terminal/listeners.h"
#include "terminal/serial.h"
#include "web/web_server.h"

MainLoopHooks LoopHooks;
int64_t FiveSecondJobsLastMs = -1;

namespace {

// The last idle wait ended early. When the pass after it found no event either, the readiness
// is one nobody takes (a listener out of descriptors, say) and the next idle pause is a plain
// sleep, so the loop never spins faster than it would with sleeps alone.
bool WokeEarly = false;

// At most this many events a pass, so node steps and services still run under a flood.
constexpr int kEventsPerPass = 501;
constexpr int64_t kFiveSecondsMs = 5000;

// Handles up to kEventsPerPass socket events; the number handled.
int TakeSocketEvents() {
    auto next = LoopHooks.nextEvent ? LoopHooks.nextEvent : NextSocketEvent;
    int handled = 0;
    while (handled < kEventsPerPass) {
        SocketEvent ev = next();
        if (ev.kind == kSocketAccepted) {
            AcceptConnection(ev.listenerKind, ev.connection);
        } else if (ev.kind == kSocketData) {
            DispatchConnectionInput(ev.connection);
        } else if (ev.kind == kSocketClosed) {
            DispatchConnectionClosed(ev.connection);
        } else {
            break;
        }
        ++handled;
    }
    return handled;
}

// Steps every node in use; the number still in use with output waiting.
int StepNodes() {
    int waiting = 0;
    for (int64_t n = 1; n <= LastNodeNumber(); ++n) {
        Node& node = Nodes[n];
        if (!node.inUse) continue;
        StepNode(node);
        if (node.inUse && PendingOutput(node) > 0) ++waiting;
    }
    return waiting;
}

}  // namespace

void MainLoopPass() {
    int events = TakeSocketEvents();
    int waiting = StepNodes();

    PumpWebOutput();
    TickGridRunners();
    TickDaruvived();
    RunFeeds();
    PumpRequestSessions();
    PumpLineSessions();
    PumpStartTlsRelays();
    PumpGatewayLinks();
    ServiceSerialPorts();
    PumpFidoNet();
    RunScheduler();
    RunBadgeCheck();
    TickLeague();
    PumpActivityPub();

    int64_t now = TickMs();
    if (FiveSecondJobsLastMs < 0 || now - FiveSecondJobsLastMs > kFiveSecondsMs) {
        FiveSecondJobsLastMs = now;
        CheckPagesFolder();
        CheckDailyBackup();
    }

    ServiceConsole();
    PumpBoardLinks();
    PumpLinkInfoAndFiles();
    RunInserter();
    events += TakeWorkAnswers();  // answers from the worker pool; their output goes next pass

    if (events > 0) {
        WokeEarly = false;
    } else {
        int ms = waiting > 0 ? 1 : 5;
        if (LoopHooks.sleep) {
            LoopHooks.sleep(ms);
        } else if (WokeEarly) {
            WokeEarly = false;
            SleepMs(ms);
        } else {
            WokeEarly = WaitForSocketActivity(ms);
        }
    }
}

void MainLoop() {
    do {
        MainLoopPass();
    } while (!QuitRequested.load());
    RestoreConsole();
}

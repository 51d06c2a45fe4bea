// The single-threaded main loop: socket events, node steps and every subsystem's service, in
// a fixed order each pass; then one wait on the sockets that lasts until the next timer falls
// due (NextDueMs), and ends early when any socket is ready.
#include "wiring/main_loop.h"

#include <algorithm>
#include <cstdint>

#include "accounts/badges_check.h"
#include "accounts/console.h"
#include "authoring/feeds.h"
#include "authoring/inserter.h"
#include "core/console_screen.h"
#include "core/log.h"
#include "core/node.h"
#include "core/scheduler.h"
#include "core/server_state.h"
#include "core/settings.h"
#include "federation/activitypub.h"
#include "federation/orvlink.h"
#include "federation/orvlink_events.h"
#include "fidonet/binkp.h"
#include "fidonet/fido_setup.h"
#include "files/gateway.h"
#include "games/daruvived/daruvived.h"
#include "games/gridrunners/gridrunners.h"
#include "games/league/league.h"
#include "messages/follower_alerts.h"
#include "platform/clock.h"
#include "platform/socket_wait.h"
#include "platform/work_pool.h"
#include "services/line_sessions.h"
#include "services/request_sessions.h"
#include "teletext/page_store.h"
#include "terminal/intake.h"
#include "terminal/serial.h"
#include "web/web_server.h"
#include "wiring/node_step.h"

MainLoopHooks LoopHooks;
int64_t FiveSecondJobsLastMs = -1;

namespace {

// At most this many events a pass, so node steps and services still run under a flood.
constexpr int kEventsPerPass = 501;
constexpr int64_t kFiveSecondsMs = 5000;
// Services that don't say when they are due next (the badge check, for one, runs once a minute)
// are served at least this often.
constexpr int64_t kServiceBoundMs = 1000;
// How often input that no socket reports (serial ports, the console's keys) is looked at.
constexpr int64_t kPolledInputMs = 10;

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

// Waits for the next socket event or the next timer, whichever comes first.
void Wait(int64_t dueMs) {
    const int64_t ms = std::clamp<int64_t>(dueMs - TickMs(), 0, kServiceBoundMs);
    if (LoopHooks.sleep) {
        if (ms > 0) LoopHooks.sleep(static_cast<int>(ms));
    } else {
        WaitForSocketActivity(static_cast<int>(ms));
    }
}

// The tick of the earliest timer of the nodes, the loop's own jobs, the socket layer and the
// intake; a service with timers of its own adds its next due time here.
int64_t NextDueMs() {
    const int64_t now = TickMs();
    int64_t due = now + kServiceBoundMs;
    due = std::min(due, NodesNextDueMs());
    due = std::min(due, FiveSecondJobsLastMs < 0 ? now : FiveSecondJobsLastMs + kFiveSecondsMs + 1);
    due = std::min(due, SocketNextDueMs());
    due = std::min(due, IntakeNextDueMs());
    due = std::min(due, WebNextDueMs());
    due = std::min(due, GridRunnersNextDueMs());
    due = std::min(due, DaruvivedNextDueMs());
    due = std::min(due, LineSessionsNextDueMs());
    due = std::min(due, RequestSessionsNextDueMs());
    due = std::min(due, InserterNextDueMs());
    due = std::min(due, QueuedAlertsNextDueMs());
    due = std::min(due, BoardLinksNextDueMs());
    due = std::min(due, LeagueNextDueMs());
    due = std::min(due, BinkpNextDueMs());
    const int64_t serial = SerialNextDueMs();
    if (serial >= 0) due = std::min(due, serial);
    // Serial input and the console's keys are read by polling: look often while there are any.
    if (!SerialPollFds().empty() || ConsoleScreenOn) due = std::min(due, now + kPolledInputMs);
    return due;
}

}  // namespace

void MainLoopPass() {
    StartIntakePass();
    const int events = TakeSocketEvents();
    StepNodesDue();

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
    WriteQueuedAlerts();
    const int answers = TakeWorkAnswers();  // from the worker pool; their output goes next pass
    FlushLog();                             // the pass's log lines in one write

    // A pass that stopped at its bound of events, or took answers, goes on at once. Otherwise
    // the wait lasts until the next timer: it ends at once when a socket is ready or input
    // is still unread, so a pass with nothing left to do is not followed by an empty one.
    Wait(events >= kEventsPerPass || answers > 0 ? TickMs() : NextDueMs());
}

void MainLoop() {
    GatherLogLines(true);
    do {
        MainLoopPass();
    } while (!QuitRequested.load());
    GatherLogLines(false);
    RestoreConsole();
}

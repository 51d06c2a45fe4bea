// One step of a node each main-loop pass: its timers, the idle, log-in and daily limits, the
// output flush (as much as the socket takes, up to 256 KB a pass, or paced to an emulated baud
// rate) and the end of a hanging-up call; NodeNextDueMs, when the next of those falls due; and
// EndCall, what ending a call means to every subsystem (CloseNode runs it, then frees the slot).
#include "wiring/node_step.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "authoring/ansi_display.h"
#include "authoring/canvas.h"
#include "core/database.h"
#include "core/node_io.h"
#include "core/settings.h"
#include "core/text.h"
#include "federation/visits.h"
#include "files/doors.h"
#include "files/transfers.h"
#include "files/zmodem.h"
#include "messages/drafts.h"
#include "messages/notices.h"
#include "messages/teleconference.h"
#include "platform/clock.h"
#include "teletext/viewer.h"
#include "terminal/detect.h"
#include "terminal/input.h"
#include "terminal/intake.h"
#include "terminal/output.h"
#include "terminal/serial_io.h"
#include "terminal/ssh_channel.h"
#include "terminal/written_text.h"
#include "web/websocket.h"

namespace {
constexpr int64_t kMinuteMs = 60000;
// Enough that one pass keeps a fast socket busy, little enough that 64 callers taking large
// screens at once still make a short pass.
constexpr int64_t kMaxSendPerPass = 256 * 1024;
// A door or a transfer checks its own progress every step; until they say when, often.
constexpr int64_t kDoorPollMs = 10;
// Kinds whose flush is not this file's (web terminal, SSH, visitor, serial) pace themselves;
// the loop comes back for them as it used to, about once a millisecond.
constexpr int64_t kOtherFlushMs = 1;
// A caller who never reads must not grow the server's memory without bound.
constexpr int64_t kMaxPendingOutput = 4 * 1024 * 1024;

std::string NodeText(const Node& node) {
    return "node " + std::to_string(node.number) + ": ";
}

bool IsVideotex(const Node& node) {
    return node.connKind == kConnViewdata || node.connKind == kConnMinitel;
}

bool IsSerialCall(const Node& node) {
    return node.connKind == kConnSerial || !Var(node, "serial").empty();
}

bool CarriesWebSocket(const Node& node) {
    return node.connKind == kConnWebTerminal || node.wsCarriesTelnet;
}

int64_t MinutesSince(int64_t tickMs) {
    return (TickMs() - tickMs) / kMinuteMs;
}

void SayGoodbye(Node& node, const char* text) {
    SendNewLine(node);
    PrintLine(node, text);
}

// The idle, log-in and daily limits; the first that applies is taken.
void CheckLimits(Node& node) {
    const int64_t now = TickMs();
    const int64_t idle = BoardSettings.idle_minutes;
    if (idle > 0 && (now - node.lastInputMs) / kMinuteMs >= idle) {
        if (!IsVideotex(node)) SayGoodbye(node, "|12You've been idle too long. Goodbye!");
        NodeLogHook(NodeText(node) + "idle, disconnected");
        HangUp(node);
        return;
    }
    const int64_t login = BoardSettings.login_minutes;
    if (node.loginMs == 0 && login > 0 && !IsVideotex(node) && node.connKind != kConnSerial &&
        now - node.connectedMs > login * kMinuteMs) {
        SayGoodbye(node, "|12That's long enough to log in. Goodbye!");
        NodeLogHook(NodeText(node) + "didn't log in, disconnected");
        HangUp(node);
        return;
    }
    if (node.loginMs == 0 || node.dailyMinutes <= 0) return;
    const int64_t left = MinutesLeft(node);
    if (left <= 0) {
        SayGoodbye(node, "|12Your time is up for today. Thanks for calling!");
        HangUp(node);
        return;
    }
    if (left <= 2 && Var(node, "warned").empty()) {
        node.vars["warned"] = "1";
        NotifyNode(node, "|12** Two minutes left today **");
    }
}

// Output nobody takes is dropped and the call ended, rather than kept growing.
void DropUnreadOutput(Node& node) {
    if (PendingOutput(node) <= kMaxPendingOutput) return;
    NodeLogHook(NodeText(node) + "output not taken by the caller (" +
                std::to_string(PendingOutput(node)) + " bytes waiting), disconnected");
    node.outLen = node.outSent = 0;
    HangUp(node);
}

bool IsPaced(const Node& node) {
    return node.baud > 0 && node.transferMode == 0;
}

// Pacing tokens at tick now: baud / 10,000 bytes a millisecond, saved up to one second's worth.
double BaudTokensAt(const Node& node, int64_t now) {
    const double cap = static_cast<double>(node.baud) / 10.0;
    const double tokens = node.baudTokens + static_cast<double>(now - node.baudLastMs) *
                                                static_cast<double>(node.baud) / 10000.0;
    return std::min(tokens, cap);
}

// Offers the socket what it may have this pass: as much as it takes up to the pass's budget, or
// the whole bytes the pacing tokens allow. When the socket takes less than offered, outStalled
// records that the node waits for it to take more (the socket layer wakes the loop then).
int64_t SendToSocket(Node& node, int64_t allowance) {
    node.outStalled = 0;
    if (!node.connection) return 0;  // the socket is gone; CloseNode follows
    const bool paced = IsPaced(node);
    if (paced) {
        const int64_t now = TickMs();
        node.baudTokens = BaudTokensAt(node, now);
        node.baudLastMs = now;
        if (node.baudTokens < 1.0) return 0;
        allowance = std::min<int64_t>(allowance, static_cast<int64_t>(node.baudTokens));
    }
    const int64_t count = std::min(allowance, PendingOutput(node));
    const int64_t taken = SendToConnection(node.connection, node.outBuf.data() + node.outSent,
                                           static_cast<size_t>(count));
    if (taken < 0) return 0;  // broken: the buffer stays as it was, the closed event follows
    const int64_t sent = std::min(taken, count);
    node.outSent += sent;
    if (paced) node.baudTokens -= static_cast<double>(sent);
    if (node.outSent >= node.outLen) node.outSent = node.outLen = 0;
    if (sent < count) node.outStalled = 1;
    return sent;
}

// A display file is rendered only a piece ahead of the caller: while the socket takes all it is
// offered, the next piece is rendered and sent in the same pass, up to the pass's budget, so the
// file goes as fast as the line takes it instead of a piece per wait of the loop.
void SendSocketOutput(Node& node) {
    int64_t sent = SendToSocket(node, kMaxSendPerPass);
    while (node.display && !node.outStalled && !IsPaced(node) && sent < kMaxSendPerPass) {
        ContinueDisplayStream(node);
        if (PendingOutput(node) <= 0) break;
        const int64_t more = SendToSocket(node, kMaxSendPerPass - sent);
        if (more <= 0) break;  // a broken socket: its closed event follows
        sent += more;
    }
}

int64_t NodeDueAt(const Node& node, int64_t now);

// What of the node's own (and of the board's limits) its timers are worked out from.
struct DueInputs {
    Connection connection = 0;
    int64_t state = 0, step = 0, loginMs = 0, lastInputMs = 0, dailyMinutes = 0;
    int64_t idleMinutes = 0, loginMinutes = 0;
    bool operator==(const DueInputs&) const = default;
};

DueInputs DueInputsOf(const Node& node) {
    return {node.connection,
            node.state,
            node.step,
            node.loginMs,
            node.lastInputMs,
            node.dailyMinutes,
            BoardSettings.idle_minutes,
            BoardSettings.login_minutes};
}

// Each node's next due tick as the loop last found it, and what it was worked out from. The call
// is among them: connection ids are never given twice, so a slot's new call is never taken for
// the one noted (calls without a connection of their own always may have work).
struct NotedDue {
    int64_t ms = 0;
    DueInputs from;
};
NotedDue NodeDue[kNodeSlots];

// The walk of the nodes that StepNodesDue last made, and the walk each node was last stepped in.
int64_t StepWalk = 0;
int64_t SteppedInWalk[kNodeSlots];
// NodesNextDueMs works a node's timers out again only when the node may have changed since the
// note, and every node's at least this often besides.
constexpr int64_t kAllDueAgainMs = 1000;
int64_t AllDueAtMs = -1;

// Whether the step could have work that no noted timer shows: input taken or output put in
// since the note, a call ending, a file, door or transfer under way, a key sequence or terminal
// detection unfinished. Calls whose input and output go some other way (SSH, the web, visitors,
// serial lines, which have no socket of their own) always may.
bool MayHaveWork(const Node& node) {
    const bool plainSocket = node.connKind == kConnTelnet || node.connKind == kConnRaw ||
                             node.connKind == kConnRlogin || IsVideotex(node);
    return !plainSocket || node.connection == 0 || node.wsCarriesTelnet || node.hangingUp ||
           PendingOutput(node) > 0 || node.display || node.stdioDoor || node.transferMode != 0 ||
           !node.escSeq.empty() || node.state == kStateDetect || NodeTookInputThisPass(node.number);
}
}  // namespace

void StepNode(Node& node) {
    if (!node.inUse) return;
    if (!node.escSeq.empty()) DeliverLoneEscape(node);
    if (node.state == kStateDetect && node.step != kStepNone && !IsVideotex(node))
        EndTerminalDetection(node);
    if (node.state == kStateTeletext && !IsVideotex(node)) CycleSubpages(node);
    if (node.stdioDoor) PumpStdioDoor(node);
    if (node.transferMode != 0) CheckTransferProgress(node);
    if (!node.hangingUp && node.transferMode == 0 && !node.stdioDoor) CheckLimits(node);
    DropUnreadOutput(node);
    FlushNodeOutput(node);
    if (!node.hangingUp) return;
    if ((PendingOutput(node) > 0 || WebSocketFramePending(node)) && TickMs() <= node.hangUpAtMs)
        return;
    if (CarriesWebSocket(node)) SendWebSocketClose(node);
    if (node.connKind == kConnSsh) HangUpSsh(node);
    if (node.connection) CloseConnectionHook(node.connection);
    CloseNode(node);
}

void FlushOutputByKind(Node& node) {
    ContinueDisplayStream(node);
    if (PendingOutput(node) <= 0 && !WebSocketFramePending(node)) return;
    if (CarriesWebSocket(node)) {
        FlushWebSocketOutput(node);
    } else if (node.connKind == kConnSsh) {
        FlushSshOutput(node);
    } else if (node.connKind == kConnVisitor) {
        SendVisitorOutput(node);
    } else if (IsSerialCall(node)) {
        FlushSerialOutput(node);
    } else {
        SendSocketOutput(node);
    }
}

void EndCall(Node& node) {
    if (node.stdioDoor) StopDoor(node);
    if (BoardNetworkOn) EndVisitOnClose(node);
    if (node.state == kStateLineEditor || node.state == kStateFullScreenEditor)
        KeepDraftOnHangUp(node);
    if (node.userId != 0) {
        const int64_t since = node.loginMs ? MinutesSince(node.loginMs) : 0;
        SetUserInt(node.userId, "timeused", node.usedToday + since);
    }
    if (!node.handle.empty() && !IsVideotex(node)) {
        NodeLogHook(NodeText(node) + node.handle + " left after " +
                    MinutesText(MinutesSince(node.connectedMs)));
        if (node.userId != 0 || node.level == kLevelGuest) {
            NotifyAll("|11** |15" + WrittenText(node.handle) + "|11 has left node " +
                          std::to_string(node.number) + " |11**",
                      node.number);
        }
    } else if (IsVideotex(node)) {
        NodeLogHook(NodeText(node) + node.iface + " caller left");
    }
    if (IsSerialCall(node)) HangUpModem(node);
    if (node.state == kStateTeleconference && !node.handle.empty())
        TellIrcJoinPart(node.room, node.handle, false);
    FreeDrawingCanvas(node);
}

int64_t NodeNextDueMs(const Node& node) {
    return NodeDueAt(node, TickMs());
}

namespace {
int64_t NodeDueAt(const Node& node, int64_t now) {
    int64_t due = INT64_MAX;
    if (!node.inUse) return due;
    auto at = [&](int64_t tick) { due = std::min(due, std::max(tick, now)); };
    // DeliverLoneEscape: a lone ESC after 150 ms, an unfinished sequence dropped after 1 s.
    if (!node.escSeq.empty()) {
        const int64_t lone = node.escStartMs + 151;
        at(node.escSeq.size() == 1 && now < lone ? lone : node.escStartMs + 1001);
    }
    // EndTerminalDetection: done after 400 ms with every answer in, after 1,800 ms at the latest.
    // Past the latest end (which leaves the state) it is looked at again soon, never in a spin.
    if (node.state == kStateDetect && node.step != kStepNone && !IsVideotex(node)) {
        const int64_t t = now - node.connectedMs;
        at(t <= 400 ? node.connectedMs + 401 : t <= 1800 ? node.connectedMs + 1801 : now + 10);
    }
    if (node.state == kStateTeletext && !IsVideotex(node)) at(CarouselDueMs(node));
    if (node.stdioDoor || node.transferMode != 0) at(now + kDoorPollMs);
    if (ZmodemWantsToSend(node)) at(now + 1);  // a streaming sender tops its output up each ms
    if (!node.hangingUp && node.transferMode == 0 && !node.stdioDoor) {
        if (BoardSettings.idle_minutes > 0)
            at(node.lastInputMs + BoardSettings.idle_minutes * kMinuteMs);
        if (node.loginMs == 0 && BoardSettings.login_minutes > 0 && !IsVideotex(node) &&
            node.connKind != kConnSerial)
            at(node.connectedMs + BoardSettings.login_minutes * kMinuteMs + 1);
        // The minutes left change a whole minute after the log-on, and every minute after.
        if (node.loginMs != 0 && node.dailyMinutes > 0)
            at(node.loginMs + ((now - node.loginMs) / kMinuteMs + 1) * kMinuteMs);
    }
    if (PendingOutput(node) > 0 || WebSocketFramePending(node)) {
        if (CarriesWebSocket(node) || node.connKind == kConnSsh || node.connKind == kConnVisitor ||
            IsSerialCall(node)) {
            at(now + kOtherFlushMs);
        } else if (node.connection && !node.outStalled) {
            const double tokens = IsPaced(node) ? BaudTokensAt(node, now) : 1.0;
            if (tokens >= 1.0) {
                at(now);
            } else {
                // The whole byte the pacing waits for.
                const double waitMs = (1.0 - tokens) * 10000.0 / static_cast<double>(node.baud);
                at(now + static_cast<int64_t>(std::ceil(waitMs)));
            }
        }
    }
    if (DisplayStreamWantsMore(node)) at(now);
    if (node.hangingUp) at(PendingOutput(node) > 0 ? node.hangUpAtMs + 1 : now);
    return due;
}
}  // namespace

void StepNodesDue() {
    const int64_t now = TickMs();
    ++StepWalk;
    for (int64_t n = 1; n <= LastNodeNumber(); ++n) {
        Node& node = Nodes[n];
        if (!node.inUse) continue;
        const NotedDue& noted = NodeDue[n];
        if (noted.ms <= now || noted.from.connection != node.connection || MayHaveWork(node)) {
            SteppedInWalk[n] = StepWalk;
            StepNode(node);
        }
    }
}

int64_t NodesNextDueMs() {
    const int64_t now = TickMs();
    const bool all = AllDueAtMs < 0 || now - AllDueAtMs >= kAllDueAgainMs || now < AllDueAtMs;
    if (all) AllDueAtMs = now;
    int64_t due = INT64_MAX;
    for (int64_t n = 1; n <= LastNodeNumber(); ++n) {
        const Node& node = Nodes[n];
        NotedDue& noted = NodeDue[n];
        // A node not stepped since the note, with nothing else to do and none of what its
        // timers come from changed, has the timers noted; a teletext caller's carousel may be
        // moved by the pages, so it is worked out each time.
        const DueInputs from = DueInputsOf(node);
        if (all || noted.ms <= now || SteppedInWalk[n] == StepWalk ||
            node.state == kStateTeletext || noted.from != from || MayHaveWork(node))
            noted = {NodeDueAt(node, now), from};
        due = std::min(due, noted.ms);
    }
    return due;
}

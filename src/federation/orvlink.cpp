// The [orvlink] settings, the link slots and their life: calling the configured boards on a
// connect thread, taking boards that call in, reading links, the time-outs and pings, and
// closing. The lines themselves are orvlink_lines.cpp's.
#include "federation/orvlink.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "core/database.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/node_io.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "federation/board_network.h"
#include "federation/orvlink_events.h"
#include "federation/orvlink_files.h"
#include "federation/visits.h"
#include "platform/clock.h"
#include "platform/socket_wait.h"
#include "platform/tcp_connect.h"
#include "terminal/listeners.h"

// Keeps the board links alive from the main loop. LoadBoardLinkConfig must run first: it fills the
// outgoing slots and switches the network on, and until then PumpBoardLinks does nothing. Each
// pump moves an outgoing slot from idle through a connect attempt to the hello, then checks the
// timers of all slots. Accepted connections take a free slot above the outgoing ones. Bytes from
// both directions end in FeedLinkBytes, and CloseBoardLink returns a slot to idle for its next
// use.
OrvlinkSettingsData OrvlinkSettings;
BoardLinkSlot BoardLinkSlots[kBoardLinkSlots + 1];
std::map<std::string, int64_t> SeenEventIds;

namespace {

// At most half of the 32 slots, so at least 16 remain for boards that call in.
constexpr int kMaxOutgoingLinks = 16;
constexpr int kLinkSections = 30;
constexpr int kConnectTimeoutMs = 12000;
constexpr int64_t kRetryAfterFailMs = 60000;
constexpr int64_t kRetryAfterCloseMs = 30000;
constexpr int64_t kHelloLimitMs = 20000;
constexpr int64_t kSilentLimitMs = 150000;
constexpr int64_t kPingAfterMs = 50000;
constexpr size_t kReadChunk = 65536;
// Reads of one connection in one go: a flooding peer waits for the next pass.
constexpr int kReadsPerTurn = 8;
constexpr size_t kMinSecretChars = 12;

uint8_t ReadBuffer[kReadChunk];

bool ValidSlot(int slot) {
    return slot >= 1 && slot <= kBoardLinkSlots;
}

int SlotOfConnection(Connection connection) {
    // A slot without a connection holds 0, so looking up 0 would match the first empty slot.
    if (connection <= 0) return 0;
    for (int s = 1; s <= kBoardLinkSlots; ++s)
        if (BoardLinkSlots[s].connection == connection) return s;
    return 0;
}

// Runs on the detached thread. Holding the attempt by shared_ptr keeps it alive even when the slot
// has been reset meanwhile. The descriptor is stored before the done flag: the release store
// publishes it, which is why its own store can be relaxed. The wake-up lets the main loop pick up
// the result without waiting for its next due time.
void ConnectBoardLink(std::shared_ptr<LinkConnectAttempt> attempt) {
    attempt->fd.store(ConnectTcpIpv4(attempt->host, attempt->port, kConnectTimeoutMs),
                      std::memory_order_relaxed);
    attempt->connectDone.store(true, std::memory_order_release);
    WakeMainLoop();
}

// Everything that waits on the slot's connection, a bounded amount; true when nothing is
// left unread.
bool ReadLinkConnection(int slot) {
    BoardLinkSlot& s = BoardLinkSlots[slot];
    // Up to 8 reads of 65536 bytes, 524288 in all. The connection is tested again each time
    // because handling a line may close the link; the result is then false unless a short read
    // ended the loop, so callers must look at the connection themselves.
    for (int reads = 0; reads < kReadsPerTurn && s.connection; ++reads) {
        const int64_t got = ReadConnection(s.connection, ReadBuffer, kReadChunk);
        if (got <= 0) return true;
        FeedLinkBytes(slot, ReadBuffer, static_cast<size_t>(got));
        if (static_cast<size_t>(got) < kReadChunk) return true;
    }
    return false;
}

void StartConnect(int slot) {
    BoardLinkSlot& s = BoardLinkSlots[slot];
    s.state = kLinkConnecting;
    s.connection = 0;
    // A new attempt for each call, so a result left from an earlier one can't be taken for this
    // one's.
    s.attempt = std::make_shared<LinkConnectAttempt>();
    s.attempt->host = s.host;
    s.attempt->port = static_cast<int>(s.port);
    try {
        std::thread(ConnectBoardLink, s.attempt).detach();
    } catch (const std::exception&) {
        // No thread will ever set the flag, and without it the slot would stay in Connecting for
        // good. The descriptor is still -1, so the next step takes the ordinary failure path and
        // calls again after 60 seconds.
        s.attempt->connectDone.store(true, std::memory_order_release);  // a failed attempt
    }
}

// Call it only after connectDone was read as true with acquire; that makes the relaxed read of the
// descriptor valid.
void FinishConnect(int slot) {
    BoardLinkSlot& s = BoardLinkSlots[slot];
    const int fd = s.attempt->fd.load(std::memory_order_relaxed);
    s.attempt.reset();
    s.connection = fd >= 0 ? AdoptConnectedSocket(fd, kListenBoardLink) : 0;
    // The connection layer did not take the descriptor, so it is still ours to close.
    if (fd >= 0 && !s.connection) close(fd);
    const std::string where = s.host + ":" + std::to_string(s.port);
    if (!s.connection) {
        s.state = kLinkIdle;
        s.retryAtMs = TickMs() + kRetryAfterFailMs;
        if (!s.connectFailing)
            LogLine("orvlink: can't connect to " + where +
                    "; calling it every minute, and saying so here when it answers");
        s.connectFailing = true;
        return;
    }
    if (s.connectFailing) LogLine("orvlink: " + where + " answers again");
    s.connectFailing = false;
    s.peerName.clear();
    s.authenticated = 0;
    s.lineLength = 0;
    // The hello limit counts from here; an old tick from the previous link would make the timers
    // close this one at once.
    s.lastReceivedMs = TickMs();
    SendLinkHello(slot);
}

void StepOutgoing(int slot) {
    BoardLinkSlot& s = BoardLinkSlots[slot];
    if (s.state == kLinkIdle) {
        if (TickMs() >= s.retryAtMs) StartConnect(slot);
        return;
    }
    if (s.state == kLinkConnecting) {
        if (s.attempt && s.attempt->connectDone.load(std::memory_order_acquire))
            FinishConnect(slot);
        return;
    }
    if (!s.connection) return;
    // The peer's closing is acted on only when nothing is left unread, so its last lines are still
    // handled. The connection is tested again because one of those lines may have closed the link.
    if (ReadLinkConnection(slot) && s.connection && ConnectionPeerClosed(s.connection)) {
        s.connection = 0;
        CloseBoardLink(slot, "");
    }
}

void CheckLinkTimers(int slot) {
    BoardLinkSlot& s = BoardLinkSlots[slot];
    if ((s.state != kLinkHelloSent && s.state != kLinkLinked) || !s.connection) return;
    const int64_t now = TickMs();
    // Before the handshake is through, 20 seconds without input end the link; after it the limit
    // is 150 seconds.
    if (!s.authenticated && now - s.lastReceivedMs > kHelloLimitMs) {
        CloseBoardLink(slot, "no hello");
    } else if (now - s.lastReceivedMs > kSilentLimitMs) {
        CloseBoardLink(slot, "silent");
    } else if (s.authenticated && now - s.lastSentMs > kPingAfterMs) {
        SendLinkLine(slot, "{\"t\":\"ping\"}");
    }
}

}  // namespace

void LoadBoardLinkConfig() {
    // Once the column exists the statement fails, as it does at each start after the first.
    TryExecSql("ALTER TABLE users ADD COLUMN net INTEGER DEFAULT 0");
    TryExecSql("ALTER TABLE chess_games ADD COLUMN netgid TEXT DEFAULT ''");
    // Must come before any setting is stored, since it empties the settings and the slots. It also
    // leaves the network off, so each early return below ends with it off.
    ResetBoardLinks();
    VisitorStateHook = VisitorLeavesGame;
    OrvlinkSettings.name = BoardSettings.name;
    if (!OpenIni(BoardSettings.iniPath)) return;
    std::string rooms = "lobby";
    if (SelectIniSection("orvlink")) {
        OrvlinkSettings.secret = IniString("secret", "");
        OrvlinkSettings.name = IniString("name", BoardSettings.name);
        OrvlinkSettings.port = IniPort("port", 0);
        rooms = IniString("rooms", "lobby");
        OrvlinkSettings.files = IniString("files", "orvlink");
    }
    if (OrvlinkSettings.name.empty()) OrvlinkSettings.name = BoardSettings.name;
    // Blanks go and commas enclose the list: "Lobby, Chat" becomes ",lobby,chat,", where a search
    // for ",chat," finds whole names only.
    std::string kept;
    for (char c : rooms)
        if (c != ' ' && c != '\t') kept.push_back(c);
    OrvlinkSettings.rooms = "," + LowerAscii(kept) + ",";
    int links = 0;
    // Sections may have gaps; a missing one, or one without a host, uses up no slot. With hosts in
    // sections 1 and 3, the links are slots 1 and 2.
    for (int n = 1; n <= kLinkSections && links < kMaxOutgoingLinks; ++n) {
        if (!SelectIniSection("orvlink.link." + std::to_string(n))) continue;
        const std::string host = IniString("host", "");
        if (host.empty()) continue;
        BoardLinkSlot& s = BoardLinkSlots[++links];
        s.outgoing = 1;
        s.host = host;
        s.port = IniPort("port", 2626);
    }
    CloseIni();
    OrvlinkSettings.links = links;
    SharedRoomList = OrvlinkSettings.rooms;
    // Without a secret, or with neither a board to call nor a port to listen on, the network stays
    // off and nothing is logged.
    if (OrvlinkSettings.secret.empty() || (links == 0 && OrvlinkSettings.port <= 0)) return;
    if (Utf8Length(OrvlinkSettings.secret) < kMinSecretChars) {
        LogLine("orvlink: the secret is too short (12 characters at least): Orvlink is off");
        return;
    }
    OrvlinkSettings.on = true;
    BoardNetworkOn = true;
    LogLine(
        "orvlink: " + OrvlinkSettings.name + ", " + std::to_string(links) + " links to call" +
        (OrvlinkSettings.port > 0 ? ", listening on " + std::to_string(OrvlinkSettings.port) : ""));
}

void PumpBoardLinks() {
    if (!OrvlinkSettings.on) return;
    for (int s = 1; s <= OrvlinkSettings.links; ++s) StepOutgoing(s);
    // After the reading, so that what this pass took in counts before a link is judged silent.
    for (int s = 1; s <= kBoardLinkSlots; ++s) CheckLinkTimers(s);
    PumpWhoList();
    const int64_t now = TickMs();
    for (auto it = SeenEventIds.begin(); it != SeenEventIds.end();)
        it = now - it->second > kSeenEventMs ? SeenEventIds.erase(it) : std::next(it);
}

int64_t BoardLinksNextDueMs() {
    if (!OrvlinkSettings.on) return INT64_MAX;
    const int64_t now = TickMs();
    if (!FileSendQueue.empty()) return now;
    // The who list's next look is at most about 5 seconds away, which also bounds how late the
    // link timers are checked. A slot in Connecting needs no due time, as its thread wakes the
    // loop.
    int64_t due = WhoListNextLookMs();
    for (int s = 1; s <= OrvlinkSettings.links; ++s)
        if (BoardLinkSlots[s].state == kLinkIdle) due = std::min(due, BoardLinkSlots[s].retryAtMs);
    // A time already past becomes now, so the caller never gets a tick behind the clock it was
    // measured by.
    return std::max(due, now);
}

void AcceptBoardLink(Connection connection) {
    int slot = 0;
    if (OrvlinkSettings.on)
        for (int s = static_cast<int>(OrvlinkSettings.links) + 1; s <= kBoardLinkSlots; ++s)
            if (!BoardLinkSlots[s].connection && BoardLinkSlots[s].state == kLinkIdle) {
                slot = s;
                break;
            }
    // With the network off or every incoming slot taken, the connection is closed here, as no slot
    // will own it.
    if (!slot) {
        CloseConnection(connection);
        return;
    }
    BoardLinkSlot& s = BoardLinkSlots[slot];
    s.peerName.clear();
    s.authenticated = 0;
    s.lineLength = 0;
    s.lastSentMs = 0;
    s.connection = connection;
    s.outgoing = 0;
    // On an incoming link the host is the caller's address, not a configured name; CloseBoardLink
    // clears it again.
    s.host = ConnectionAddress(connection);
    s.lastReceivedMs = TickMs();
    SendLinkHello(slot);
}

int BoardLinkSlotOfConnection(Connection connection) {
    if (!OrvlinkSettings.on) return 0;
    const int slot = SlotOfConnection(connection);
    return slot && !BoardLinkSlots[slot].outgoing ? slot : 0;
}

void BoardLinkInput(Connection connection, const uint8_t* bytes, size_t count) {
    const int slot = BoardLinkSlotOfConnection(connection);
    if (slot) FeedLinkBytes(slot, bytes, count);
}

void CloseBoardLinkConnection(Connection connection) {
    const int slot = BoardLinkSlotOfConnection(connection);
    if (!slot) return;
    // The connection has already closed, so it is cleared first; CloseBoardLink would otherwise
    // call CloseConnection on it.
    BoardLinkSlots[slot].connection = 0;
    CloseBoardLink(slot, "");
}

bool TakeBoardLinkInput(Connection connection) {
    if (!OrvlinkSettings.on) return false;
    const int slot = SlotOfConnection(connection);
    if (!slot) return false;
    if (BoardLinkSlots[slot].outgoing) {
        ReadLinkConnection(slot);
        return true;
    }
    // Incoming links go through the link's own input entry, as any connection's bytes do.
    for (int reads = 0; reads < kReadsPerTurn && BoardLinkSlots[slot].connection == connection;
         ++reads) {
        const int64_t got = ReadConnection(connection, ReadBuffer, kReadChunk);
        if (got <= 0) break;
        // Handling these bytes may close the link; the loop's test of the slot's connection then
        // ends the reading.
        BoardLinkInput(connection, ReadBuffer, static_cast<size_t>(got));
        if (static_cast<size_t>(got) < kReadChunk) break;
    }
    return true;
}

bool BoardLinkConnectionClosed(Connection connection) {
    if (!OrvlinkSettings.on) return false;
    const int slot = SlotOfConnection(connection);
    if (!slot) return false;
    if (!BoardLinkSlots[slot].outgoing) {
        CloseBoardLinkConnection(connection);
    } else {
        BoardLinkSlots[slot].connection = 0;
        CloseBoardLink(slot, "");
    }
    return true;
}

void CloseBoardLink(int slot, const std::string& why) {
    if (!ValidSlot(slot)) return;
    BoardLinkSlot& s = BoardLinkSlots[slot];
    if (s.connection) CloseConnection(s.connection);
    // A link that closes before its peer has a name, and without a reason, leaves no log line. A
    // peer "North" gone quiet gives "orvlink: link North closed (silent)".
    if (!s.peerName.empty() || !why.empty())
        LogLine("orvlink: link " + (s.peerName.empty() ? "" : s.peerName + " ") + "closed" +
                (why.empty() ? "" : " (" + why + ")"));
    s.connection = 0;
    s.state = kLinkIdle;
    s.authenticated = 0;
    s.lineLength = 0;
    // Needs the peer's name, so it comes before the name is cleared. Left in place, the list would
    // keep the board among those on the network for up to 180 seconds.
    if (!s.peerName.empty()) LinkedWhoLists.erase(s.peerName);
    s.peerName.clear();
    // An outgoing slot keeps its host and port for the next call in 30 seconds; an incoming one is
    // free for another board.
    if (s.outgoing) {
        s.retryAtMs = TickMs() + kRetryAfterCloseMs;
    } else {
        s.host.clear();
    }
}

void ResetBoardLinks() {
    for (int s = 1; s <= kBoardLinkSlots; ++s) {
        if (BoardLinkSlots[s].connection) CloseConnection(BoardLinkSlots[s].connection);
        // Drops the slot's hold on a running attempt as well; the connect thread has its own.
        BoardLinkSlots[s] = BoardLinkSlot{};
    }
    SeenEventIds.clear();
    OrvlinkSettings = {};
    BoardNetworkOn = false;
    SharedRoomList = ",lobby,";
    ResetLinkEvents();
}

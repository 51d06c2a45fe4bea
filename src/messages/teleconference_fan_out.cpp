// Which members of a room are behind on what was said there, and whether they still read; the
// notes that hold a caller's input after it said a line to a room that is behind.
#include "messages/teleconference_fan_out.h"

#include <iterator>
#include <unordered_map>

#include "messages/teleconference.h"
#include "platform/clock.h"
#include "services/line_sessions.h"
#include "terminal/intake.h"

namespace {

// A member behind the mark still counts as reading while its peer acknowledges this much of
// its output within kStoppedReadingMs; one that doesn't has stopped reading, holds nobody and
// meets its own output cap. Taken for stopped while it reads after all, it only costs what
// the board did before (it may reach its cap), and its next acknowledgements count again.
constexpr int64_t kReadingBytes = 8 * 1024;
constexpr int64_t kStoppedReadingMs = 1000;
// Entries of members gone while behind are swept once there are this many.
constexpr size_t kSweepBehindAt = 64;

struct Progress {
    int64_t sinceMs = 0;  // when its peer last acknowledged kReadingBytes (or it fell behind)
    int64_t ackedAt = 0;  // the peer's acknowledged count then
};
std::unordered_map<Connection, Progress> Behind;

struct CallerNote {
    Connection connection = 0;
    std::string room;
};
CallerNote CallerNotes[kNodeSlots];

void SweepGoneMembers() {
    if (Behind.size() < kSweepBehindAt) return;
    for (auto it = Behind.begin(); it != Behind.end();)
        it = ConnectionBytesAcked(it->first) < 0 ? Behind.erase(it) : std::next(it);
}

// Whether a member with this much output waiting holds senders back: it is behind the mark and
// its peer has been acknowledging bytes lately.
bool HoldsSenders(Connection connection, int64_t waiting) {
    if (connection == 0) return false;  // no socket to tell reading by: the output cap decides
    if (waiting <= kFanOutMarkBytes) {
        if (!Behind.empty()) Behind.erase(connection);
        return false;
    }
    const int64_t acked = ConnectionBytesAcked(connection);
    if (acked < 0) return false;
    const int64_t now = TickMs();
    auto [it, fresh] = Behind.try_emplace(connection);
    Progress& p = it->second;
    if (fresh) SweepGoneMembers();
    if (fresh || acked - p.ackedAt >= kReadingBytes) {
        p.sinceMs = now;
        p.ackedAt = acked;
    }
    return now - p.sinceMs < kStoppedReadingMs;
}

bool NodeHoldsSenders(const Node& n) {
    return HoldsSenders(n.connection, PendingOutput(n));
}

bool SessionHoldsSenders(const LineSession& s) {
    return HoldsSenders(s.connection, UnsentLineOutput(s));
}

}  // namespace

bool RoomOutputWaits(const std::string& room, int64_t exceptNode, Connection exceptSession) {
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        const Node& n = Nodes[i];
        if (i == exceptNode || !CallerInRoom(n, room)) continue;
        if (NodeHoldsSenders(n)) return true;
    }
    for (const auto& [connection, s] : LineSessions) {
        if (connection == exceptSession || s.protocol != kLineProtocolIrc || !s.ircRegistered ||
            !InIrcChannel(s, room))
            continue;
        if (SessionHoldsSenders(s)) return true;
    }
    return false;
}

bool MemberOutputWaits(Connection connection) {
    if (connection == 0) return false;
    auto it = LineSessions.find(connection);
    if (it != LineSessions.end()) return SessionHoldsSenders(it->second);
    const Node* node = NodeOfConnection(connection);
    return node && NodeHoldsSenders(*node);
}

void NoteCallerFanOut(const Node& node, const std::string& room) {
    if (node.number <= 0 || node.number >= kNodeSlots) return;
    CallerNotes[node.number] = {node.connection, room};
}

bool CallerFanOutWaits(const Node& node) {
    if (node.number <= 0 || node.number >= kNodeSlots) return false;
    CallerNote& note = CallerNotes[node.number];
    if (note.room.empty()) return false;
    if (note.connection == node.connection && RoomOutputWaits(note.room, node.number, 0))
        return true;
    note = {};
    return false;
}

// Back-pressure on the teleconference's fan-out. A line said in a room (by a caller or an IRC
// user) is queued at once on the output of every member, so a sender who says lines faster
// than a member reads them would grow that member's output until the member was dropped for
// it. Instead a sender's further input waits while what it said still waits unsent, beyond
// kFanOutMarkBytes, to a member who is reading: the flood is paid for by its sender. A member
// whose peer has acknowledged next to nothing for a second holds nobody back, and is dropped
// by its own output cap as before.
// Invariants: Behind (the .cpp) holds an entry only for a member last seen behind the mark;
// a caller's note names the call (its connection) it was made for. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "platform/net.h"

// Output waiting for a member beyond this holds back whoever adds to it.
constexpr int64_t kFanOutMarkBytes = 256 * 1024;
// How often a sender held for its fan-out looks again when nothing else wakes the loop (a member
// that stopped reading stops holding it after a while).
constexpr int64_t kFanOutLookMs = 10;

// Whether a member of the room (a caller in the teleconference there, or an IRC user in its
// channel) other than the node or the IRC session given (0: none) is behind and reading.
bool RoomOutputWaits(const std::string& room, int64_t exceptNode, Connection exceptSession);
// The same for one member known by its connection: an IRC session, or a caller's node.
bool MemberOutputWaits(Connection connection);

// The caller said something to the room: its further input waits while that waits.
void NoteCallerFanOut(const Node& node, const std::string& room);
// Whether the caller's input waits for what it said; the note is forgotten once it doesn't.
bool CallerFanOutWaits(const Node& node);

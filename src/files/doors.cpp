// Running stdio doors (doors.h).
#include "files/doors.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "core/utf8.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Relays a child process's output to the caller and feeds it the caller's keys, with one record
// per node in the Doors table. AttachStdioDoor fills the record, each PumpStdioDoor call then
// moves at most one chunk, and ForwardKeyToDoor turns key names into bytes for WriteDoorInput. The
// record and node.stdioDoor change together: set on attaching, cleared when the pump notices the
// end or StopDoor is called.
constexpr size_t kDoorChunk = 8192;

struct StdioDoorRecord {
    DoorChild child;
    std::string tail;  // the start of a UTF-8 sequence the last read ended inside
};
// Indexed by node number; ValidNode refuses 0, so the first slot stays unused.
StdioDoorRecord Doors[kNodeSlots];

bool ValidNode(const Node& node) {
    return node.number > 0 && node.number < kNodeSlots;
}

// Closes the pipes and forgets the process without ending it; StopDoor does the killing first.
// Resetting the whole record keeps a descriptor number from being closed twice after the system
// has given it to something else.
void CloseRecord(StdioDoorRecord& door) {
    if (door.child.inFd >= 0) close(door.child.inFd);
    if (door.child.outFd >= 0) close(door.child.outFd);
    door = StdioDoorRecord{};
}

// How many bytes at the end of text are an unfinished UTF-8 sequence.
size_t UnfinishedTail(const std::string& text) {
    const size_t n = text.size();
    // Three bytes back are enough: the longest sequence is four bytes, and one with all four
    // present is finished.
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const uint8_t b = static_cast<uint8_t>(text[n - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        // Text ending in E2 94 passes 94 as a continuation byte, finds E2 at back = 2 with need =
        // 3, and returns 2. With the third byte there, need equals back and nothing is held.
        size_t need = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        return need > back ? back : 0;
    }
    return 0;
}
}  // namespace

void AttachStdioDoor(Node& node, const DoorChild& child) {
    if (!ValidNode(node)) return;
    CloseRecord(Doors[node.number]);
    Doors[node.number].child = child;
    node.stdioDoor = 1;
}

void PumpStdioDoor(Node& node) {
    if (!ValidNode(node)) return;
    StdioDoorRecord& door = Doors[node.number];
    if (door.child.pid <= 0) return;
    char buf[kDoorChunk];
    // The kept tail and the new bytes together never exceed kDoorChunk.
    const size_t room = kDoorChunk - door.tail.size();
    const ssize_t got = door.child.outFd >= 0 ? read(door.child.outFd, buf, room) : 0;
    if (got > 0) {
        std::string chunk = door.tail + std::string(buf, static_cast<size_t>(got));
        // A zero byte ends this chunk: it and whatever was read after it are dropped, and no tail
        // is kept.
        const size_t zero = chunk.find('\0');
        if (zero != std::string::npos) {
            chunk.resize(zero);
            door.tail.clear();
        } else {
            const size_t keep = UnfinishedTail(chunk);
            door.tail = chunk.substr(chunk.size() - keep);
            chunk.resize(chunk.size() - keep);
        }
        EmitText(node, CleanUtf8(chunk));
        // The process is not checked while output still arrives, so a door's last words are shown
        // before its record is closed.
        return;
    }
    // Worked out before DoorProcessRunning is called, which could change errno. An empty but open
    // pipe counts as waiting, even when the process has ended.
    const bool waiting = got < 0 && (errno == EAGAIN || errno == EINTR);
    if (!DoorProcessRunning(door.child.pid) && !waiting) {
        CloseRecord(door);
        node.stdioDoor = 0;
        node.vars.erase("quiet");
        ResetAttributes(node);
        LogLine("node " + std::to_string(node.number) + ": " + node.handle + " closed door " +
                Var(node, "doorName"));
        PressAKey(node, kStateDoors);
        return;
    }
    if (node.dailyMinutes > 0 && MinutesLeft(node) <= 0) StopDoor(node);
}

void StopDoor(Node& node) {
    if (!ValidNode(node)) return;
    StdioDoorRecord& door = Doors[node.number];
    if (door.child.pid > 0 && DoorProcessRunning(door.child.pid)) KillDoorProcess(door.child.pid);
    CloseRecord(door);
    node.stdioDoor = 0;
    node.vars.erase("quiet");
}

void WriteDoorInput(Node& node, const std::string& text) {
    if (!ValidNode(node) || Doors[node.number].child.inFd < 0) return;
    // A door that reads nothing fills its pipe; keys beyond that are lost, never waited for.
    if (write(Doors[node.number].child.inFd, text.data(), text.size()) < 0 && errno == EPIPE) {
        // The door has closed its input. With -1 here later keys return early, while its output is
        // still pumped.
        close(Doors[node.number].child.inFd);
        Doors[node.number].child.inFd = -1;
    }
}

void ForwardKeyToDoor(Node& node, const std::string& key) {
    if (!ValidNode(node) || Doors[node.number].child.pid <= 0) return;
    struct Named {
        const char* name;
        const char* bytes;
    };
    static constexpr Named kKeys[] = {{"ESC", "\x1b"},     {"UP", "\x1b[A"},   {"DOWN", "\x1b[B"},
                                      {"RIGHT", "\x1b[C"}, {"LEFT", "\x1b[D"}, {"TAB", "\t"}};
    if (key == "ENTER") {
        WriteDoorInput(node, "\n");
        SendNewLine(node);
        return;
    }
    if (key == "BS") {
        WriteDoorInput(node, "\b");
        // Back, space, back wipes the character on the caller's screen; the pipe echoes nothing
        // itself.
        for (uint8_t b : {8, 32, 8}) PushByte(node, b);
        return;
    }
    for (const Named& k : kKeys) {
        if (key == k.name) {
            WriteDoorInput(node, k.bytes);
            return;
        }
    }
    if (key.size() == 2 && key[0] == '^') {
        // "^C" becomes 67 - 64 = 3, the control code.
        WriteDoorInput(node, std::string(1, static_cast<char>(key[1] - 64)));
        return;
    }
    // Typed text is sent and echoed; longer key names that matched nothing above are dropped.
    const size_t length = Utf8Length(key);
    if (length >= 1 && length <= 2) {
        WriteDoorInput(node, key);
        EmitText(node, key);
    }
}

void KillDoorProcess(int64_t pid) {
    EndProcessGroup(pid);
}

bool DoorProcessRunning(int64_t pid) {
    return ProcessRunning(pid);
}

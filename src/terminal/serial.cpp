// Serial lines and modems: ServiceSerialPorts opens each line's port (again every 30 s while
// it fails), sends a modem its init, reads what came (at most 4,096 bytes a line and pass),
// answers RING, starts a call on CONNECT or on a direct line's first byte, hands a call's bytes
// to its node and hangs the call up when a modem's carrier drops. A port that fails under the
// board (a read error or a hang-up, as when a USB adapter is pulled out) ends its call and is
// closed, to be opened again like a port that could not be opened.
#include "terminal/serial.h"

#include <algorithm>

#include "core/node_io.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "teletext/videotex_callers.h"
#include "terminal/input.h"
#include "terminal/intake.h"
#include "terminal/serial_io.h"

SerialPortSlot SerialSlots[kSerialSlots];

namespace {

constexpr int64_t kRetryOpenMs = 30000;
constexpr size_t kReadPerPass = 4096;
constexpr size_t kModemLineMax = 80;
// How often a modem's carrier is tested during a call when the loop would otherwise sleep.
constexpr int64_t kCarrierPollMs = 5;

uint8_t ReadBuffer[kReadPerPass];

size_t ServedLines() {
    return std::min(SerialLines.size(), static_cast<size_t>(kSerialSlots));
}

// A tick that is never 0, since 0 marks "never" in the slot fields.
int64_t NonZeroTick() {
    return std::max<int64_t>(TickMs(), 1);
}

bool OpenSlot(int index, const SerialLine& line) {
    SerialPortSlot& slot = SerialSlots[index];
    slot.lastOpenMs = NonZeroTick();
    const int handle = SerialPort.open(line.port, line.baud);
    if (handle < 0) {
        NodeLogHook("serial: can't open " + line.port + " (will try again)");
        return false;
    }
    const int64_t lastOpenMs = slot.lastOpenMs;
    slot = SerialPortSlot{};
    slot.open = true;
    slot.port = handle;
    slot.lastOpenMs = lastOpenMs;
    NodeLogHook("serial: " + line.port + " open at " + std::to_string(line.baud) + " baud, " +
                line.mode + (line.modem != 0 ? ", with a modem" : ""));
    return true;
}

// The node of the slot's call, or null when that node is gone or is no longer this call.
Node* CallerOf(int index) {
    const int64_t n = SerialSlots[index].callerNode;
    if (n <= 0 || n >= kNodeSlots) return nullptr;
    Node& node = Nodes[n];
    if (!node.inUse || node.serialSlot != index || Var(node, "serial").empty()) return nullptr;
    return &node;
}

// Ends a call whose line is gone: nothing more can be sent, so the output is dropped.
void DropCall(Node& node) {
    node.outLen = node.outSent = 0;
    if (!node.hangingUp) HangUp(node);
}

void ClosePortAfterFailure(int index, const SerialLine& line) {
    SerialPortSlot& slot = SerialSlots[index];
    NodeLogHook("serial: " + line.port + " stopped working (will try again)");
    if (Node* node = CallerOf(index)) DropCall(*node);
    SerialPort.close(slot.port);
    slot = SerialPortSlot{};
    slot.lastOpenMs = NonZeroTick();
}

void DeliverToNode(Node& node, const uint8_t* bytes, size_t count) {
    if (node.transferMode != 0) {
        DispatchNodeInput(node, bytes, count);
        return;
    }
    node.lastInputMs = TickMs();
    for (size_t i = 0; i < count && node.inUse; ++i) DecodeInputByte(node, bytes[i]);
}

// The speed after "CONNECT" and one character: the digits there, 0 when there are none.
int64_t ConnectSpeed(const std::string& text) {
    int64_t speed = 0;
    for (size_t i = 8; i < text.size() && i < 17 && text[i] >= '0' && text[i] <= '9'; ++i)
        speed = speed * 10 + (text[i] - '0');
    return speed;
}

// A modem line with no call: result lines, RING answered, CONNECT starting the call (what
// follows it in the same read is dropped).
void ReadModemResults(int index, const uint8_t* bytes, size_t count) {
    SerialPortSlot& slot = SerialSlots[index];
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b == '\r' || b == '\n') {
            const std::string text = UpperAscii(TrimSpaces(slot.modemLine));
            slot.modemLine.clear();
            if (text == "RING") {
                SendToSerialPort(index, "ATA\r");
            } else if (text.compare(0, 7, "CONNECT") == 0) {
                StartSerialCall(index, index);
                const int64_t speed = ConnectSpeed(text);
                if (speed > 0)
                    if (Node* node = CallerOf(index)) node->baud = speed;
                return;
            }
        } else if (b >= 32 && slot.modemLine.size() < kModemLineMax) {
            slot.modemLine.push_back(static_cast<char>(b));
        }
    }
}

void ServeLine(int index, const SerialLine& line) {
    SerialPortSlot& slot = SerialSlots[index];
    if (!slot.open) {
        if (slot.lastOpenMs != 0 && TickMs() - slot.lastOpenMs < kRetryOpenMs) return;
        if (!OpenSlot(index, line)) return;
    }
    const bool modem = line.modem != 0;
    StepModemHangUp(index);
    if (modem && slot.callerNode == 0 && slot.initSentMs == 0 && slot.hangUpStep == kHangUpNone) {
        SendToSerialPort(index, line.init + "\r");
        slot.initSentMs = NonZeroTick();
    }
    const int64_t got = SerialPort.read(slot.port, ReadBuffer, kReadPerPass);
    if (got < 0) {
        ClosePortAfterFailure(index, line);
        return;
    }
    const size_t count = static_cast<size_t>(got);
    if (slot.callerNode != 0) {
        Node* node = CallerOf(index);
        if (!node) {
            slot.callerNode = 0;  // the call ended without its hang-up: the line is free
            return;
        }
        if (count > 0) DeliverToNode(*node, ReadBuffer, count);
        if (modem && node->inUse && !node->hangingUp && !SerialPort.carrier(slot.port)) {
            NodeLogHook("node " + std::to_string(node->number) + ": carrier lost");
            DropCall(*node);
        }
        return;
    }
    // A line still hanging up takes no call: what the modem says meanwhile is dropped.
    if (count == 0 || slot.hangUpStep != kHangUpNone) return;
    if (modem) {
        ReadModemResults(index, ReadBuffer, count);
    } else {
        StartSerialCall(index, index);  // the waking bytes are not delivered
    }
}

}  // namespace

void ServiceSerialPorts() {
    const size_t lines = ServedLines();
    for (size_t p = 0; p < lines; ++p) ServeLine(static_cast<int>(p), SerialLines[p]);
}

void StartSerialCall(int slot, int line) {
    if (slot < 0 || slot >= kSerialSlots || line < 0 ||
        static_cast<size_t>(line) >= SerialLines.size())
        return;
    const SerialLine& def = SerialLines[static_cast<size_t>(line)];
    const int64_t kind = def.mode == "minitel"    ? kConnMinitel
                         : def.mode == "viewdata" ? kConnViewdata
                                                  : kConnSerial;
    Node* node = AllocateNode(kind, 0, def.port, "serial");
    if (!node) {
        SendToSerialPort(slot, "All nodes are busy.\r\n");
        return;
    }
    node->serialSlot = slot;
    node->vars["serial"] = "1";
    SerialSlots[slot].callerNode = node->number;
    NodeLogHook("node " + std::to_string(node->number) + ": a call on " + def.port);
    if (kind == kConnViewdata) {
        StartViewdataCaller(*node);
    } else if (kind == kConnMinitel) {
        StartMinitelCaller(*node);
    } else {
        GoToState(*node, kStateDetect);
    }
}

int64_t SerialNextDueMs() {
    const int64_t now = TickMs();
    int64_t due = -1;
    auto take = [&due](int64_t at) {
        if (due < 0 || at < due) due = at;
    };
    const size_t lines = ServedLines();
    for (size_t p = 0; p < lines; ++p) {
        const SerialPortSlot& slot = SerialSlots[p];
        const bool modem = SerialLines[p].modem != 0;
        if (!slot.open) {
            take(slot.lastOpenMs == 0 ? now : slot.lastOpenMs + kRetryOpenMs);
            continue;
        }
        if (slot.hangUpStep != kHangUpNone) take(slot.hangUpDueMs);
        if (SerialPort.pollFd(slot.port) < 0) take(now);
        if (modem && slot.callerNode != 0) take(now + kCarrierPollMs);
        if (modem && slot.callerNode == 0 && slot.initSentMs == 0) take(now);
    }
    return due;
}

std::vector<int> SerialPollFds() {
    std::vector<int> fds;
    for (const SerialPortSlot& slot : SerialSlots) {
        if (!slot.open) continue;
        const int fd = SerialPort.pollFd(slot.port);
        if (fd >= 0) fds.push_back(fd);
    }
    return fds;
}

void ResetSerialPorts() {
    for (SerialPortSlot& slot : SerialSlots) {
        if (slot.open) SerialPort.close(slot.port);
        slot = SerialPortSlot{};
    }
}

// Serial lines and modems: the output of a serial call, raw writes to a port, and the modem
// hang-up sequence. The hang-up is a per-slot timed state machine stepped by the service pass,
// so the main loop never waits for a modem while other callers are served.
#include "terminal/serial_io.h"

#include <algorithm>

#include "core/settings.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "terminal/serial.h"

namespace {

constexpr int64_t kMaxWritePerPass = 256;
constexpr int64_t kMaxDriverQueue = 1024;
constexpr int64_t kDtrOffMs = 300;
constexpr int64_t kGuardMs = 1100;

SerialPortSlot* SlotOfNode(const Node& node) {
    if (node.serialSlot < 0 || node.serialSlot >= kSerialSlots) return nullptr;
    SerialPortSlot& slot = SerialSlots[node.serialSlot];
    // Only the node of the slot's own call may use the line.
    if (!slot.open || slot.callerNode != node.number) return nullptr;
    return &slot;
}

bool IsModemLine(int slot) {
    return slot >= 0 && static_cast<size_t>(slot) < SerialLines.size() &&
           SerialLines[static_cast<size_t>(slot)].modem != 0;
}

}  // namespace

void SendToSerialPort(int slot, const std::string& text) {
    if (slot < 0 || slot >= kSerialSlots || !SerialSlots[slot].open || text.empty()) return;
    SerialPort.write(SerialSlots[slot].port, reinterpret_cast<const uint8_t*>(text.data()),
                     text.size());
}

void FlushSerialOutput(Node& node) {
    const int64_t waiting = node.outLen - node.outSent;
    SerialPortSlot* slot = SlotOfNode(node);
    if (waiting <= 0 || !slot) return;
    if (SerialPort.outputQueued(slot->port) > kMaxDriverQueue) return;
    const int64_t count = std::min(waiting, kMaxWritePerPass);
    const int64_t put =
        SerialPort.write(slot->port, node.outBuf.data() + node.outSent, static_cast<size_t>(count));
    if (put <= 0) return;  // stays waiting for the next pass
    node.outSent += std::min(put, count);
    if (node.outSent >= node.outLen) node.outSent = node.outLen = 0;
}

void HangUpModem(Node& node) {
    SerialPortSlot* slot = SlotOfNode(node);
    if (!slot) return;
    slot->callerNode = 0;
    const int index = static_cast<int>(node.serialSlot);
    if (!IsModemLine(index)) return;
    SerialPort.setDtr(slot->port, false);
    slot->hangUpStep = kHangUpDtrOff;
    slot->hangUpDueMs = TickMs() + kDtrOffMs;
    slot->modemLine.clear();
}

bool StepModemHangUp(int index) {
    SerialPortSlot& slot = SerialSlots[index];
    const int64_t now = TickMs();
    // One step a pass: each pause counts from its own step, so a late pass never shortens one.
    if (slot.hangUpStep == kHangUpNone || now < slot.hangUpDueMs)
        return slot.hangUpStep != kHangUpNone;
    switch (slot.hangUpStep) {
        case kHangUpDtrOff:
            SerialPort.setDtr(slot.port, true);
            slot.hangUpStep = kHangUpDtrOn;
            slot.hangUpDueMs = now + kGuardMs;
            break;
        case kHangUpDtrOn:
            SendToSerialPort(index, "+++");
            slot.hangUpStep = kHangUpEscaped;
            slot.hangUpDueMs = now + kGuardMs;
            break;
        default:
            SendToSerialPort(index, "ATH0\r");
            slot.hangUpStep = kHangUpNone;
            slot.hangUpDueMs = 0;
            slot.initSentMs = 0;  // the service sends the init again
            slot.modemLine.clear();
            break;
    }
    return slot.hangUpStep != kHangUpNone;
}

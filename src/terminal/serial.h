// Serial lines and modems: the table of port slots (one per [serial.N] line, the first 17
// only) and ServiceSerialPorts, the main-loop service that opens the ports (again every 30 s
// while one fails), keeps modems ready, answers rings, starts calls and feeds a call's bytes to
// its node. Invariants: a slot's callerNode is the number of the node of its call or 0; a slot
// with hangUpStep above 0 takes no call until its modem hang-up has run to the end; a port
// that fails under the board is closed and treated like one that could not be opened.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"

constexpr int kSerialSlots = 17;

// Where a modem hang-up is: DTR dropped, DTR back, "+++" sent; 0 when none runs.
enum SerialHangUpStep : int64_t {
    kHangUpNone = 0,
    kHangUpDtrOff = 1,
    kHangUpDtrOn = 2,
    kHangUpEscaped = 3
};

struct SerialPortSlot {
    bool open = false;
    int port = -1;           // the serial layer's handle
    int64_t callerNode = 0;  // the node of the call in progress; 0 when the line is free
    std::string modemLine;   // the modem's result line being received, at most 80 characters
    int64_t lastOpenMs = 0;  // the last attempt to open the port; 0: never tried
    int64_t initSentMs = 0;  // when the init string went out; 0: send it again
    int64_t hangUpStep = kHangUpNone;
    int64_t hangUpDueMs = 0;  // when the hang-up's next step is due
};

extern SerialPortSlot SerialSlots[kSerialSlots];

// The main-loop service: every line, in list order, once a pass.
void ServiceSerialPorts();
// Makes the node of a new call on the slot's line; "All nodes are busy." when none is free.
void StartSerialCall(int slot, int line);
// The tick at which ServiceSerialPorts next has timed work (a port to open again, a hang-up
// step, a carrier to test, a port without a descriptor to poll); -1 when none. Input on the
// descriptors of SerialPollFds wakes the loop by itself.
int64_t SerialNextDueMs();
// The descriptors of the open ports, for the loop's idle wait (readable: input or a failure).
std::vector<int> SerialPollFds();
// Closes every open port and empties the slots (tests, and the end of the process).
void ResetSerialPorts();

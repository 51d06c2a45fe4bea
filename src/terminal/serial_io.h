// Serial lines and modems: a serial call's output, writing to a port, and the end of a call
// on its line (a modem hang-up as a timed sequence the service pass runs, never a wait).
// Main thread only.
#pragma once
#include <string>

#include "core/node.h"

// Sends waiting node output to the node's serial port: at most 256 bytes a pass, and nothing
// while the driver still holds more than 1,024. The port alone paces it.
void FlushSerialOutput(Node& node);
// Frees the node's serial line; on a modem line starts the hang-up (DTR off, 300 ms, DTR on,
// 1,100 ms, "+++", 1,100 ms, "ATH0\r", then the init again).
void HangUpModem(Node& node);
// Writes the text to the slot's port, each character as one byte.
void SendToSerialPort(int slot, const std::string& text);
// Runs the slot's modem hang-up on by the steps that are due; true while it still runs.
bool StepModemHangUp(int slot);

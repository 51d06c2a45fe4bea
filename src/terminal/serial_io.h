// Serial ports and modems: output of serial calls and hanging up the line.
// Stub until its own screens and services land: every function here does nothing yet.
#pragma once
#include "core/node.h"

// Sends waiting node output to the node's serial port.
void FlushSerialOutput(Node& node);
// Drops the line of a serial call (DTR off, modem hang-up).
void HangUpModem(Node& node);

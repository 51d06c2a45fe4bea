// Stub: does nothing until the real code lands.
#include "terminal/serial_io.h"

void FlushSerialOutput(Node&) {}
void HangUpModem(Node&) {}

// Stub: does nothing until the real code lands.
#include "files/doors.h"

void PumpStdioDoor(Node&) {}
void StopDoor(Node&) {}

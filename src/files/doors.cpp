// Empty bodies until this part of the server is built.
#include "files/doors.h"

void PumpStdioDoor(Node&) {}
void StopDoor(Node&) {}

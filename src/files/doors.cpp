// External doors; the standard-input doors are not built yet, so their calls do nothing.
#include "files/doors.h"

#include "platform/door_process.h"

void PumpStdioDoor(Node&) {}
void StopDoor(Node&) {}

void KillDoorProcess(int64_t pid) {
    EndProcessGroup(pid);
}

bool DoorProcessRunning(int64_t pid) {
    return ProcessRunning(pid);
}

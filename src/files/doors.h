// External doors: standard-input doors run through pipes and socket doors through a gateway
// link; their processes are ended as a group.
#pragma once
#include <cstdint>

#include "core/node.h"

// Relays a running standard-input door's output; notices its end.
void PumpStdioDoor(Node& node);
// Ends the node's standard-input door.
void StopDoor(Node& node);
// Ends a door's process group (SIGTERM, then SIGKILL two seconds later).
void KillDoorProcess(int64_t pid);
// True while the door's process has not ended.
bool DoorProcessRunning(int64_t pid);

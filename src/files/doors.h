// External doors while they run: a standard-input door's pipes, pumped by the node step and
// fed the caller's keys (state 50), and the ending of a door's process group.
// Invariants: a node has a door record exactly while node.stdioDoor is set; a UTF-8 sequence
// split between two reads of a door's output is kept whole for the next.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "platform/door_process.h"

// Takes over a started stdio door's process and pipes for the node.
void AttachStdioDoor(Node& node, const DoorChild& child);
// Relays a running standard-input door's output; notices its end.
void PumpStdioDoor(Node& node);
// Ends the node's standard-input door.
void StopDoor(Node& node);
// The input entry of state 50: one key name to the door.
void ForwardKeyToDoor(Node& node, const std::string& key);
// Writes text to the node's stdio door's input; nothing without one.
void WriteDoorInput(Node& node, const std::string& text);
// Ends a door's process group (SIGTERM, then SIGKILL two seconds later).
void KillDoorProcess(int64_t pid);
// True while the door's process has not ended.
bool DoorProcessRunning(int64_t pid);

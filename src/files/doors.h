// External doors: standard-input doors run for a node.
// Stub until its own screens and services land: every function here does nothing yet.
#pragma once
#include "core/node.h"

// Relays a running standard-input door's output; notices its end.
void PumpStdioDoor(Node& node);
// Ends the node's standard-input door.
void StopDoor(Node& node);

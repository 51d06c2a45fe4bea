// Standard-input doors; not built yet, so both calls do nothing.
#pragma once
#include "core/node.h"

// Relays a running standard-input door's output; notices its end.
void PumpStdioDoor(Node& node);
// Ends the node's standard-input door.
void StopDoor(Node& node);

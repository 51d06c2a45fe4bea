// Starting a door from the games menu.
#pragma once
#include <string>

#include "core/node.h"

// Starts the door with that id as a stdio or a socket door; an unknown id goes back to the
// games menu without a word.
void RunDoor(Node& node, const std::string& id);

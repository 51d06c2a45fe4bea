// Door starts; only the unknown-door path is built so far.
#include "files/door_run.h"

void RunDoor(Node& node, const std::string&) {
    GoToState(node, kStateDoors);
}

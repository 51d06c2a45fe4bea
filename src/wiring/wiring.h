// The one call that ties the foundation to the board above it: every hook and table that
// core/ calls back through, set once at start-up (GlobalInit) and by the test fixtures, before
// any node, event or database is used.
#pragma once

// Sets NodeFlushHook and NodeClosingHook (core/node_io.h) to the node step's, the schedule's
// action words of the subsystems (core/scheduler.h), and loads the badge definitions. Calling
// it again sets the same again.
void InstallWiring();

// Placeholder start-up until the core frame lands.
#include "core/startup.h"

std::atomic<bool> QuitRequested{false};
bool ConsoleEcho = true;
int64_t ServerStartedAt = 0;

int GlobalInit(int argc, char** argv) { return ServerMain(argc, argv); }
int ServerMain(int, char**) { return 1; }
void MainLoop() {}

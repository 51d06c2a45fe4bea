// The process's stopping flag and start time (see server_state.h).
#include "core/server_state.h"

std::atomic<bool> QuitRequested{false};
int64_t ServerStartedAt = 0;

// The sysop's console window; not built yet, so the call does nothing.
#pragma once

// Reads the console's keys and redraws it each pass.
void ServiceConsole();

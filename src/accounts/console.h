// The sysop's console window: ServiceConsole reads the console's keys and redraws it each pass.
// Not built yet: does nothing.
#pragma once

void ServiceConsole();

// The sysop's console screen on the server's own terminal: whether it is on, and putting the
// terminal back as it was. The console's views and keys live with the sysop console itself.
#pragma once
#include <cstdint>
#include <string>

// Console mode from the command line: 0 no option, 1 "-console", 2 "-noconsole".
enum ConsoleMode : int { kConsoleDefault = 0, kConsoleForceOn = 1, kConsoleForceOff = 2 };

extern bool ConsoleScreenOn;
extern int64_t ConsoleScreenSinceMs;

// The choice alone: screen is the [console] screen value (empty when the ini has none).
// Only the exact text "yes" (after lower-casing) turns it on; the mode overrides the value.
bool ConsoleScreenWanted(int mode, const std::string& screen);
// Reads [console] screen from the ini, decides, and when on and standard output is a
// terminal: ConsoleEcho off, the window title set and the cursor hidden.
void SetUpConsole(int mode);
// The screen's state turned on without touching the terminal: its clock noted, ConsoleEcho
// off and the log's ring filling (with the redraw flag set).
void MarkConsoleScreenOn();
// When the console screen is on: colours 7 on 0, the window cleared, the cursor shown again,
// the screen marked off and log lines printed on the terminal again.
void RestoreConsole();

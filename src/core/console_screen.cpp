// Console screen set-up and restore. On this system the screen stays off unless asked for
// ("-console" or [console] screen = yes) and standard output is a terminal, so a server run
// under a service manager or with its output in a file keeps plain log lines.
#include "core/console_screen.h"

#include <cstdlib>

#include "core/ini.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "platform/clock.h"
#include "platform/console.h"

bool ConsoleScreenOn = false;
int64_t ConsoleScreenSinceMs = 0;

bool ConsoleScreenWanted(int mode, const std::string& screen) {
    if (mode == kConsoleForceOn) return true;
    if (mode == kConsoleForceOff) return false;
    return LowerAscii(screen) == "yes";
}

void SetUpConsole(int mode) {
    std::string screen;
    if (mode == kConsoleDefault && OpenIni(BoardSettings.iniPath)) {
        if (SelectIniSection("console")) screen = IniString("screen", "no");
        CloseIni();
    }
    if (!ConsoleScreenWanted(mode, screen) || !StdoutIsTerminal()) return;
    MarkConsoleScreenOn();
    // Keys are read raw; the terminal is put back by RestoreConsole, which also runs at exit
    // so that no way out leaves the sysop's terminal without echo.
    EnterConsoleRawMode();
    static bool exitHook = false;
    if (!exitHook) {
        exitHook = true;
        std::atexit(RestoreConsole);
    }
    ConsoleWriteRaw(AnsiWindowTitle(BoardSettings.name + " - Orvik " + kSoftwareVersion) +
                    AnsiCursorVisible(false));
}

void MarkConsoleScreenOn() {
    ConsoleScreenOn = true;
    ConsoleScreenSinceMs = TickMs();
    // Log lines stop going to the terminal, which the screen owns now, and collect in the ring
    // the screen draws instead.
    ConsoleEcho = false;
    ConsoleRingOn.store(true);
    ConsoleLogChanged.store(true);
}

void RestoreConsole() {
    if (!ConsoleScreenOn) return;
    ConsoleWriteRaw(AnsiCgaColour(7, 0) + AnsiClearWindow() + AnsiCursorVisible(true));
    LeaveConsoleRawMode();
    ConsoleScreenOn = false;
    ConsoleRingOn.store(false);
    ConsoleEcho = true;
}

// Console output over stdio and the ANSI/xterm control sequences.
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

bool StdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

void ConsoleWriteRaw(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void ConsolePrintLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string AnsiWindowTitle(std::string_view title) {
    // Control characters would end the OSC string early or start another sequence.
    std::string clean;
    for (char c : title)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
    return "\x1b]0;" + clean + "\x07";
}

std::string AnsiCursorVisible(bool show) {
    return show ? "\x1b[?25h" : "\x1b[?25l";
}

std::string AnsiCgaColour(int fg, int bg) {
    // CGA order (blue first) to ANSI order (red first).
    static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    fg &= 15;
    bg &= 7;
    return "\x1b[0;" + std::string(fg >= 8 ? "1;" : "") + std::to_string(30 + kAnsi[fg & 7]) + ";" +
           std::to_string(40 + kAnsi[bg]) + "m";
}

std::string AnsiClearWindow() {
    return "\x1b[2J\x1b[H";
}

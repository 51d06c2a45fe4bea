// Console output over stdio, the ANSI/xterm control sequences and raw key input by termios.
#include "platform/console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

namespace {
bool rawOn = false;
bool exitHookSet = false;
struct termios savedTermios {};
ConsoleKeyDecoder keyDecoder;

// Bytes a UTF-8 character takes from its first byte (1 for anything that is not a lead).
size_t Utf8Width(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}
}  // namespace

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

std::string AnsiCursorTo(int column, int row) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

bool ConsoleWindowSize(int& width, int& height) {
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return false;
    width = ws.ws_col;
    height = ws.ws_row;
    return true;
}

bool EnterConsoleRawMode() {
    if (rawOn) return true;
    if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &savedTermios) != 0) return false;
    struct termios raw = savedTermios;
    raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
    // Reads give what is there at once, or nothing: the loop never waits on the keyboard. The
    // descriptor itself stays blocking, as it is shared with standard output.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    rawOn = true;
    if (!exitHookSet) {
        exitHookSet = true;
        std::atexit(LeaveConsoleRawMode);
    }
    return true;
}

void LeaveConsoleRawMode() {
    if (!rawOn) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
    rawOn = false;
}

void ConsoleKeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
    if (bytes.empty()) return;
    pending.append(bytes);
    lastByteMs = nowMs;
}

bool ConsoleKeyDecoder::Next(ConsoleKey& key, int64_t nowMs) {
    while (!pending.empty()) {
        key = ConsoleKey{};
        const unsigned char c = static_cast<unsigned char>(pending[0]);
        if (c != 0x1b) {
            const size_t n = Utf8Width(c);
            if (pending.size() < n) return false;
            key.text = pending.substr(0, n);
            pending.erase(0, n);
            if (c == '\r' || c == '\n') {
                key.code = 13;
            } else if (c == 8 || c == 127) {
                key.code = 8;
            } else if (n == 1) {
                key.code = (c >= 'a' && c <= 'z') ? c - 32 : c;
            } else {
                key.code = 0xFFFF;  // a character beyond ASCII: it has text, no special code
            }
            return true;
        }
        if (pending.size() == 1) {
            if (nowMs - lastByteMs < kLoneEscMs) return false;
            pending.clear();
            key.text = "\x1b";
            key.code = 27;
            return true;
        }
        const char second = pending[1];
        if (second != '[' && second != 'O') {
            // ESC and a character: Alt with the key, taken as the Esc key alone.
            pending.erase(0, 1);
            key.text = "\x1b";
            key.code = 27;
            return true;
        }
        size_t end = 2;
        while (end < pending.size() && !(static_cast<unsigned char>(pending[end]) >= 0x40 &&
                                         static_cast<unsigned char>(pending[end]) <= 0x7E))
            ++end;
        if (end >= pending.size()) {
            if (nowMs - lastByteMs < kLoneEscMs) return false;
            pending.clear();  // a sequence that never ended
            continue;
        }
        const char final = pending[end];
        pending.erase(0, end + 1);
        const int codes[4] = {38, 40, 39, 37};  // A B C D
        if (final >= 'A' && final <= 'D') {
            key.code = codes[final - 'A'];
            return true;
        }
        // Any other sequence (function keys, Home, reports) is no key the console takes.
    }
    return false;
}

bool ReadConsoleKey(ConsoleKey& key) {
    const int64_t now = TickMs();
    if (rawOn) {
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) keyDecoder.Feed(std::string_view(buf, static_cast<size_t>(n)), now);
    }
    return keyDecoder.Next(key, now);
}

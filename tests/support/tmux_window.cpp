// The tmux window of the end-to-end tests (see tmux_window.h).
#include "support/tmux_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/process.h"

TmuxWindow::TmuxWindow(const std::string& tag)
    : socket("orvik-" + tag + "-" + std::to_string(getpid())) {}

TmuxWindow::~TmuxWindow() {
    if (started) RunProcessAndWait({"tmux", "-L", socket, "kill-server"});
}

bool TmuxWindow::Start(int port, int rows) {
    return StartCommand("telnet 127.0.0.1 " + std::to_string(port), rows);
}

bool TmuxWindow::StartCommand(const std::string& command, int rows) {
    // No user's tmux configuration is read (-f /dev/null), and -u with the UTF-8 locale keeps
    // characters whole. With -d tmux returns at once, so 0 means the session was made, not that
    // the command in it got anywhere.
    started = RunProcessAndWait({"env", "LANG=C.UTF-8", "tmux", "-u", "-L", socket, "-f",
                                 "/dev/null", "new-session", "-d", "-x", "80", "-y",
                                 std::to_string(rows), command}) == 0;
    return started;
}

bool TmuxWindow::CaptureTo(const std::string& file) {
    // With -o a second call while the pipe is open closes it, so call this once a window. The
    // shell sees the file name in single quotes, so it can't hold one itself.
    return RunProcessAndWait({"tmux", "-L", socket, "pipe-pane", "-o", "cat >> '" + file + "'"}) ==
           0;
}

std::vector<std::string> TmuxWindow::Screen() {
    std::string out;
    RunProcessAndWait({"tmux", "-L", socket, "capture-pane", "-p"}, &out);
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < out.size()) {
        // Empty lines stay as empty rows, so an index into the result is the row on the screen.
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        rows.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return rows;
}

std::string TmuxWindow::Joined() {
    std::string all;
    for (const std::string& r : Screen()) all += r + "\n";
    return all;
}

bool TmuxWindow::WaitFor(const std::string& text, int ms) {
    // Only the sleeps are counted: 8000 ms means 80 looks, plus the time each capture takes.
    for (int waited = 0; waited < ms; waited += 100) {
        if (Joined().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "never saw \"" << text << "\" on:\n" << Joined();
    return false;
}

void TmuxWindow::Keys(const std::string& keys) {
    // With -l "Enter" would be typed as five letters; Key leaves it out so that tmux looks the
    // name up.
    RunProcessAndWait({"tmux", "-L", socket, "send-keys", "-l", keys});
}

void TmuxWindow::Key(const std::string& name) {
    RunProcessAndWait({"tmux", "-L", socket, "send-keys", name});
}

bool TmuxWindow::LogOn(const std::string& handle, const std::string& password) {
    if (!WaitFor("handle:", 15000)) return false;
    Keys(handle + "\r");
    if (!WaitFor("assword")) return false;
    Keys(password + "\r");
    // Up to ten looks a second apart, a space answering each key prompt seen; the WaitFor after
    // them reports the failure if the menu never came.
    for (int i = 0; i < 10 && Joined().find("Main") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (Joined().find("ress a key") != std::string::npos) Keys(" ");
    }
    return WaitFor("Main");
}

bool TmuxAndTelnetPresent() {
    return RunProcessAndWait({"sh", "-c", "command -v tmux && command -v telnet"}) == 0;
}

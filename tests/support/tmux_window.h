// A real terminal for the end-to-end tests: a command (as a rule Debian's telnet) in a detached
// 80-column tmux window (24 rows unless asked) on a tmux server of its own, read back cell for cell
// with capture-pane and typed into with send-keys. The server is killed when the window goes.
#pragma once
#include <string>
#include <vector>

struct TmuxWindow {
    std::string socket;
    bool started = false;
    // The tmux server's socket name is made unique from the process id and the tag.
    explicit TmuxWindow(const std::string& tag = "window");
    ~TmuxWindow();
    TmuxWindow(const TmuxWindow&) = delete;
    TmuxWindow& operator=(const TmuxWindow&) = delete;
    // Runs telnet to the port on 127.0.0.1 in the window (80 columns, that many rows).
    bool Start(int port, int rows = 24);
    // Runs the command line in the window instead.
    bool StartCommand(const std::string& command, int rows = 24);
    // Appends every byte the pane's program writes from now on to the file.
    bool CaptureTo(const std::string& file);
    std::vector<std::string> Screen();
    std::string Joined();
    // Waits until the text is on the screen; a failure is reported with the screen.
    bool WaitFor(const std::string& text, int ms = 8000);
    // Typed as they are; Key sends a tmux key name ("Enter", "Escape").
    void Keys(const std::string& keys);
    void Key(const std::string& name);
    // From the connection on: waits for the log-on prompt, logs on and goes on, past any key
    // prompts, to the main menu.
    bool LogOn(const std::string& handle, const std::string& password);
};

// True when tmux and telnet are installed.
bool TmuxAndTelnetPresent();

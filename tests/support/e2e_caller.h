// A board and its callers for the end-to-end tests, over the harness in support/e2e.h.
//
//   Board board;
//   ASSERT_TRUE(board.Start());                       // its own folder, telnet on a free port
//   Caller alice;
//   ASSERT_TRUE(alice.Connect(board.port, Probes::kXterm));   // at "Your handle: "
//   ASSERT_TRUE(alice.Join("Alice"));                          // at the main menu
//   ASSERT_TRUE(alice.Answer("M", "Area number, N new scan, Q quit: "));
//
// A caller compares what it sees: the bytes with telnet commands and escape sequences taken
// out (and CRs too, with withoutCr). Two ways to wait, both bounded:
// - See walks forward through everything received: each text must come after the last one.
// - Answer and Expect first drop what came before, then wait for the text anywhere in what
//   comes; Screen() and client.received hold just that afterwards.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "support/board_db.h"
#include "support/e2e.h"

// A server of its own in a fresh folder with telnet on a free port; stopped when it goes.
struct Board {
    TempFolder dir;
    int port = 0;
    ServerProcess server;
    ~Board();
    // Starts the server with the extra ini text and waits until it is up.
    bool Start(const std::string& extraIni = "");
    // Starts once for the schema and stops, lets seed fill the database, then starts again
    // with an empty log.
    bool StartSeeded(const std::function<void(BoardDb&)>& seed, const std::string& extraIni = "");
    // SIGTERM; the exit code.
    int Stop();
    // The log so far.
    std::string Log() const;
};

// A server in the folder the way the protocol tests start it: the ini with the ports given
// (every other 0), a TLS key and certificate made by the server ("auto"), the extra lines at
// the top of [system] and [tls] and the extra sections. The first start makes the schema and
// stops; seed fills the database (and may write files); the second start, with an empty log,
// is waited for until the log holds the listening line and "is up:".
struct SeededIni {
    std::string system;
    std::string tls;
    std::string sections;
};
bool StartSeededServer(const std::string& folder, ServerProcess& server,
                       const std::map<std::string, int>& ports, const SeededIni& extra,
                       const std::function<void(BoardDb&)>& seed, const std::string& listening);

// How a caller answers the terminal probes when it connects. Every one ends at the log-on
// prompt, "Your handle: ".
enum class Probes {
    // After the version line that ends the probes: the cursor position (24 x 80), then a space
    // that ends the wait.
    kCursorAfterBanner,
    // The same with the RIPscrip reply first.
    kRipCursorAfterBanner,
    // At once: the window size by telnet (80 x 24) and the cursor position, so the board
    // finishes early and takes it for ANSI.
    kXterm,
    // kXterm, then PLAIN typed at the log-on prompt.
    kXtermPlain,
    // At once: the cursor position, then Enter.
    kCursorEnter,
    // At once: the cursor position, the RIPscrip reply, then Enter.
    kRipCursorEnter,
    // Nothing: Enter ends the wait and 2 picks plain text at the question.
    kSilent,
};

struct Caller {
    TcpClient client;
    std::string name;        // named in failure reports
    bool withoutCr = false;  // compare with CRs taken out: lines end in "\n"
    size_t mark = 0;         // in Screen(): what See has passed already

    bool Connect(int port, Probes probes);
    // From the log-on prompt: joins as a new user (password kCallerPassword, from Testville,
    // UTF-8) and goes on, past any key prompts, to the main menu.
    bool Join(const std::string& handle);
    // From the log-on prompt: logs on and goes on, past any key prompts, to the main menu.
    bool LogOn(const std::string& handle);
    // From the log-on prompt: comes in as a guest and goes on to the main menu.
    bool LookAround();
    // From the main menu: opens the area with that number in the list and starts a post to
    // the name given ("" for All). Ends at "Subject: ".
    bool StartPost(int area, const std::string& to = "");

    // What was received since the last drop, as the caller compares it.
    std::string Screen() const;
    // Forgets what was received so far.
    void Drop();
    bool Type(const std::string& bytes);

    // Waits until the text shows after the mark; the mark moves past it. *between gets what
    // came between the old mark and the text. Reports nothing: the test does.
    bool See(const std::string& text, int timeoutMs = 5000, std::string* between = nullptr);
    // Waits until the text shows anywhere since the last drop; a failure is reported with what
    // came.
    bool WaitFor(const std::string& text, int timeoutMs = 5000);
    // Drops, then waits for the text in what arrives from now on.
    bool Expect(const std::string& text, int timeoutMs = 5000);
    // Drops, sends, then waits for the text in what the answer brings.
    bool Answer(const std::string& send, const std::string& text, int timeoutMs = 5000);
    // Reads for the given time; then everything since the mark.
    std::string Rest(int waitMs);
};

// How often needle occurs in text, not overlapping.
int CountOf(const std::string& text, const std::string& needle);

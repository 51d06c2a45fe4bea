// Callers for the writing tests: a telnet client that answers the terminal probes like an
// xterm of 80 x 24 (so the board takes it for ANSI without asking), joins or logs on and
// reaches the main menu; and a second handle on the board's database for checking rows.
//
//   TcpClient c;
//   ASSERT_TRUE(ConnectCaller(c, port, /*plain=*/false));  // at "Your handle: "
//   ASSERT_TRUE(JoinCaller(c, "Alice"));                     // at the main menu
//   BoardDb db(dir.path);
//   EXPECT_EQ(db.Int("SELECT COUNT(*) FROM mail"), 1);
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "support/e2e.h"

// The password every test caller joins with.
extern const char* const kCallerPassword;

// A server of its own in a fresh folder, with telnet on a free port and the extra ini text;
// stopped when the object goes.
struct Board {
    E2eFolder dir;
    int port = 0;
    ServerProcess server;
    bool up = false;
    explicit Board(const std::string& extraIni = "");
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
};

// Waits until the visible text received holds the text.
bool WaitForText(TcpClient& c, const std::string& text, int timeoutMs);

// Waits for the text in what arrives from now on (earlier bytes are dropped first).
bool Expect(TcpClient& c, const std::string& text, int timeoutMs = 5000);
// Sends, then waits for the text in what the answer brings.
bool Answer(TcpClient& c, const std::string& send, const std::string& text, int timeoutMs = 5000);

// Connects and answers the probes: the window size by telnet and the cursor position, so
// the board finishes its detection early and treats the caller as ANSI. With plain, the
// caller types PLAIN at the log-on prompt. Ends at "Your handle: ".
bool ConnectCaller(TcpClient& c, int port, bool plain);
// From the log-on prompt: joins as a new user and goes on, past any key prompts, to the
// main menu.
bool JoinCaller(TcpClient& c, const std::string& handle);
// From the log-on prompt: logs on as an existing user and goes on to the main menu.
bool LogOnCaller(TcpClient& c, const std::string& handle);

// The board's database, opened beside the running server (WAL lets both work at once).
struct BoardDb {
    sqlite3* db = nullptr;
    explicit BoardDb(const std::string& folder);
    ~BoardDb();
    BoardDb(const BoardDb&) = delete;
    BoardDb& operator=(const BoardDb&) = delete;
    // The first column of the first row; the fallback when there is no row or the query fails.
    int64_t Int(const std::string& sql, int64_t fallback = -1);
    std::string Text(const std::string& sql);
    bool Exec(const std::string& sql);
};

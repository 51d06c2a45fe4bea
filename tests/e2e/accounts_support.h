// A telnet caller for the accounts tests: it answers the terminal probes like an ANSI terminal,
// reads what the board shows with the escape sequences and telnet commands taken out, and
// waits, always bounded, for the texts a screen should show. Also a read-only look at the
// running board's database.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"

// A board in its own folder on a free telnet port; the extra text goes into the ini as is.
struct TestBoard {
    E2eFolder dir;
    int port = 0;
    ServerProcess server;
    // Starts the server and waits until it listens; false when it didn't come up.
    bool Start(const std::string& extraIni = "");
    // The log so far.
    std::string Log() const;
};

struct Caller {
    TcpClient client;
    size_t mark = 0;  // in VisibleText(client.received): what See has passed already

    // Connects and answers the probes (cursor report, then a space to end the wait); with a
    // RIPscrip reply first when rip is set. True once the handle prompt is shown.
    bool Call(int port, bool rip = false);
    // Waits until the text shows after the mark; the mark moves past it. *between gets what
    // came between the old mark and the text.
    bool See(const std::string& text, int timeoutMs = 5000, std::string* between = nullptr);
    bool Type(const std::string& bytes);
    // Everything visible since the mark, after waiting the given time for more to arrive.
    std::string Rest(int waitMs);
};

// The rows of a query on <folder>/data/orvik.db opened read-only, each column as text ("" for
// NULL); one row holding "error: ..." when the query fails.
std::vector<std::vector<std::string>> QueryBoardDb(const std::string& folder,
                                                   const std::string& sql);
// The first column of the first row, or "".
std::string QueryBoardValue(const std::string& folder, const std::string& sql);
// How often needle occurs in text.
int CountOf(const std::string& text, const std::string& needle);

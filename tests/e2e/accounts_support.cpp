// The telnet caller and database look-ups of the accounts tests.
#include "e2e/accounts_support.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

// The steady clock isn't moved when the system time is set. Its zero point is arbitrary, so only
// differences between two readings mean anything.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool TestBoard::Start(const std::string& extraIni) {
    if (dir.path.empty()) return false;
    port = FreeTcpPort();
    // Has to be on disk before the server starts, since it carries the port the caller will
    // connect to.
    WriteMinimalIni(dir.path, {{"telnet_port", port}}, extraIni);
    server = StartServer(dir.path);
    return WaitForLogLine(dir.path, "is up:", 10000);
}

std::string TestBoard::Log() const {
    return ReadTextFile(dir.path + "/data/orvik.log");
}

bool Caller::Call(int port, bool rip) {
    if (!client.Connect(port, 2000)) return false;
    // The probes end with the version line; the answers then get the welcome at once.
    if (!client.ReadUntil("Orvik 1.1.0 - ", 3000)) return false;
    std::string answer = rip ? "RIPSCRIP015400" : "";
    // A cursor report for row 24, column 80. The RIPscrip reply, if there is one, must stand ahead
    // of it.
    answer += "\x1b[24;80R ";
    if (!client.Send(answer)) return false;
    return See("Your handle: ");
}

// On a timeout the mark stays put, so another text can still be sought in the same stretch, and
// *between gets all that was unmatched. The text is searched before the time is checked, so even a
// timeout of 0 looks once.
bool Caller::See(const std::string& text, int timeoutMs, std::string* between) {
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        // Rebuilt from all bytes each round, because an escape sequence may arrive split over two
        // reads.
        std::string visible = VisibleText(client.received);
        size_t at = visible.find(text, mark);
        if (at != std::string::npos) {
            if (between) *between = visible.substr(mark, at - mark);
            mark = at + text.size();
            return true;
        }
        int64_t left = deadline - NowMs();
        if (left <= 0) {
            if (between) *between = visible.substr(mark);
            return false;
        }
        // A needle that never comes: this just reads for a while.
        int64_t before = NowMs();
        // Reads in slices of at most 50 ms, so a text that has arrived is noticed soon and the
        // deadline is kept.
        client.ReadUntil("\x01\x02\x03", static_cast<int>(left < 50 ? left : 50));
        // A closed connection returns at once; don't spin on it.
        if (NowMs() - before < 5) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool Caller::Type(const std::string& bytes) {
    return client.Send(bytes);
}

// Leaves the mark alone, so See can still find what this returned.
std::string Caller::Rest(int waitMs) {
    client.ReadUntil("\x01\x02\x03", waitMs);
    std::string visible = VisibleText(client.received);
    return mark < visible.size() ? visible.substr(mark) : "";
}

std::vector<std::vector<std::string>> QueryBoardDb(const std::string& folder,
                                                   const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    std::string path = folder + "/data/orvik.db";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        rows.push_back({std::string("error: ") + (db ? sqlite3_errmsg(db) : "open")});
        // SQLite wants the handle closed even after a failed open; closing a null one does
        // nothing.
        sqlite3_close(db);
        return rows;
    }
    // The running server may hold a lock; wait up to two seconds for it instead of failing at
    // once.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        rows.push_back({std::string("error: ") + sqlite3_errmsg(db)});
        sqlite3_close(db);
        return rows;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            // Copied now, because SQLite's pointer is valid only until the next step or finalize.
            row.push_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(row);
    }
    // Rows read before the failure stay, with the error as the last one.
    if (rc != SQLITE_DONE) rows.push_back({std::string("error: ") + sqlite3_errmsg(db)});
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::string QueryBoardValue(const std::string& folder, const std::string& sql) {
    auto rows = QueryBoardDb(folder, sql);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

// Matches don't overlap: "aa" occurs twice in "aaaa". The needle must not be empty, since the
// search advances by its length.
int CountOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

// Callers and database checks for the writing tests (see writing_support.h).
#include "e2e/writing_support.h"

#include <gtest/gtest.h>

#include <chrono>

// Starts a server, takes telnet callers from connection to main menu, and reads or changes rows in
// its SQLite database. Answer drops old output, sends, and polls until the expected text shows, so
// an earlier prompt can't pass for a new one. ConnectCaller comes first and stops at the handle
// prompt, where JoinCaller or LogOnCaller takes over. Both type this password, so an account made
// by one can be used by the other.
const char* const kCallerPassword = "secret12";

// The ini must be written before the server starts. A server that isn't up within 10 seconds only
// leaves up false, so the test has to check it.
Board::Board(const std::string& extraIni) {
    port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"telnet_port", port}}, extraIni);
    server = StartServer(dir.path);
    up = WaitForLogLine(dir.path, "is up:", 10000);
}

Board::~Board() {
    if (server.pid > 0) StopServer(server);
}

// Nothing is cleared here: text that has already arrived counts at once. The whole buffer is
// searched on each pass, so a prompt split over two reads is still found.
bool WaitForText(TcpClient& c, const std::string& text, int timeoutMs) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(timeoutMs);
    while (VisibleText(c.received).find(text) == std::string::npos) {
        if (steady_clock::now() >= end) return false;
        // A needle that never comes: ReadUntil only gathers bytes for a short while.
        c.ReadUntil(std::string("\x01\x02\x03", 3), 20);
    }
    return true;
}

bool Expect(TcpClient& c, const std::string& text, int timeoutMs) {
    c.received.clear();
    bool ok = WaitForText(c, text, timeoutMs);
    EXPECT_TRUE(ok) << "waited for \"" << text << "\", got:\n" << VisibleText(c.received);
    return ok;
}

bool Answer(TcpClient& c, const std::string& send, const std::string& text, int timeoutMs) {
    c.received.clear();
    // A failed send returns false without recording a test failure, unlike a wait that runs out.
    if (!c.Send(send)) return false;
    bool ok = WaitForText(c, text, timeoutMs);
    EXPECT_TRUE(ok) << "sent \"" << send << "\", waited for \"" << text << "\", got:\n"
                    << VisibleText(c.received);
    return ok;
}

namespace {
// After log-on the board may pause on a key prompt or two before its main menu.
bool ReachMainMenu(TcpClient& c, const std::string& handle) {
    // Ten rounds of 1.5 seconds each, so about 15 seconds at most.
    for (int i = 0; i < 10; ++i) {
        if (WaitForText(c, "Main ", 1500)) return true;
        if (c.received.find("Press a key") != std::string::npos) {
            // Without this the prompt just answered would be found again in the next round and get
            // a second key.
            c.received.clear();
            c.Send(" ");
        }
    }
    ADD_FAILURE() << handle << " never reached the main menu:\n" << c.received;
    return false;
}

}  // namespace

bool ConnectCaller(TcpClient& c, int port, bool plain) {
    if (!c.Connect(port, 2000)) {
        ADD_FAILURE() << "no connection to port " << port;
        return false;
    }
    // IAC SB NAWS 80 x 24 IAC SE, then the answer to the cursor-position request.
    const std::string naws("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9);
    // The size is sent as two bytes each, 0x0050 for 80 and 0x0018 for 24; the explicit length of
    // 9 keeps the zero bytes from ending the string early.
    if (!c.Send(naws + "\x1b[24;80R")) return false;
    if (!Expect(c, "Your handle: ", 8000)) return false;
    if (plain && !Answer(c, "PLAIN\r", "Your handle: ")) return false;
    return true;
}

bool JoinCaller(TcpClient& c, const std::string& handle) {
    if (!Answer(c, "NEW\r", "Handle: ")) return false;
    if (!Answer(c, handle + "\r", "Password (4 or more characters): ")) return false;
    if (!Answer(c, std::string(kCallerPassword) + "\r", "The same again: ")) return false;
    if (!Answer(c, std::string(kCallerPassword) + "\r", "Where are you calling from? "))
        return false;
    if (!Answer(c, "Testville\r", "Choose U, C or A: ")) return false;
    c.received.clear();
    // U is taken as a single key, without Return.
    if (!c.Send("U")) return false;
    return ReachMainMenu(c, handle);
}

bool LogOnCaller(TcpClient& c, const std::string& handle) {
    if (!Answer(c, handle + "\r", "Password: ")) return false;
    c.received.clear();
    if (!c.Send(std::string(kCallerPassword) + "\r")) return false;
    return ReachMainMenu(c, handle);
}

BoardDb::BoardDb(const std::string& folder) {
    const std::string path = folder + "/data/orvik.db";
    // Without SQLITE_OPEN_CREATE a missing file is an error, so the server must have made its
    // database first.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "can't open " << path;
        // SQLite usually hands back a handle even when opening fails, and it has to be closed. The
        // null then makes later queries fail cleanly.
        sqlite3_close(db);
        db = nullptr;
        return;
    }
    // A locked database is retried for up to 3 seconds before a query gives up.
    sqlite3_busy_timeout(db, 3000);
}

BoardDb::~BoardDb() {
    if (db) sqlite3_close(db);
}

// No row is a test failure as well as the fallback, so ask for COUNT(*) where nothing may match. A
// NULL column reads as 0.
int64_t BoardDb::Int(const std::string& sql, int64_t fallback) {
    sqlite3_stmt* st = nullptr;
    int64_t value = fallback;
    if (db && sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    else
        ADD_FAILURE() << "no row for: " << sql << " (" << (db ? sqlite3_errmsg(db) : "") << ")";
    sqlite3_finalize(st);
    return value;
}

std::string BoardDb::Text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string value;
    if (db && sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        // Copied before the finalize below, which frees the column's text. A NULL column gives an
        // empty string and no failure.
        if (t) value = reinterpret_cast<const char*>(t);
    } else {
        ADD_FAILURE() << "no row for: " << sql << " (" << (db ? sqlite3_errmsg(db) : "") << ")";
    }
    sqlite3_finalize(st);
    return value;
}

bool BoardDb::Exec(const std::string& sql) {
    char* error = nullptr;
    bool ok = db && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    EXPECT_TRUE(ok) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    return ok;
}

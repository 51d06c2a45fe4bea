// The line-protocol targets' common run: a session of the protocol on a connection the socket
// layer doesn't know (its replies stay queued and are dropped), fed the bytes in chunks the way
// the reader hands them over, with the log-in checks' answers run between chunks.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "accounts/passwords.h"
#include "core/database.h"
#include "fuzz_board.h"
#include "platform/work_pool.h"
#include "services/line_sessions.h"
#include "terminal/bans.h"

inline void FuzzLineSession(int64_t protocol, const uint8_t* data, size_t size) {
    static const bool seeded = [] {
        Board();
        // The member's password "x" as a cheap hash, so that a seed's log-in gets through.
        ExecSql("UPDATE users SET pass = :p WHERE id = :u",
                {{":p", HashPassword("x", 4)}, {":u", Board().member}});
        // An area with a message for the news server, a private mail for the mail drop.
        ExecSql("INSERT INTO areas(name, sort) VALUES('General', 1)", {});
        const int64_t area = LastInsertId();
        ExecSql(
            "INSERT INTO messages(area, fromuser, fromname, subject, body, posted) "
            "VALUES(:a, :u, 'Fuzzer', 'Hello', 'First line\nSecond line', 1767225600)",
            {{":a", area}, {":u", Board().member}});
        ExecSql(
            "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) "
            "VALUES(0, 'Sysop', :u, 'Welcome', 'Hello there', 1767225600)",
            {{":u", Board().member}});
        return true;
    }();
    (void)seeded;
    const Connection connection = 9000;
    ResetLineSessions();
    // Earlier inputs' wrong passwords would rest the account and spoil the next log-ins.
    ResetAccountFailures();
    ResetIntake();
    OpenLineSession(connection, protocol, "192.0.2.1", 0);
    for (size_t at = 0; at < size; at += 256) {
        auto it = LineSessions.find(connection);
        if (it == LineSessions.end() || it->second.closing) break;
        it->second.outBuf.clear();
        it->second.outSent = 0;
        LineSessionInput(connection, data + at, std::min<size_t>(256, size - at));
        FinishAllWork(2000);
    }
    ResetLineSessions();
}

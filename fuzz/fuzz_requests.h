// The small servers' common run: a gopher, finger or gemini session on a connection the socket
// layer doesn't know (its answer stays in the buffer and is dropped), fed the bytes in chunks
// the way the reader hands them over, over a board with an area, a message and a file area.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "core/database.h"
#include "core/settings.h"
#include "fuzz_board.h"
#include "services/request_sessions.h"

inline void FuzzRequestSession(int64_t kind, const uint8_t* data, size_t size) {
    static const bool seeded = [] {
        Board();
        ExecSql("INSERT INTO areas(name, sort) VALUES('General', 1)", {});
        ExecSql(
            "INSERT INTO messages(area, fromuser, fromname, subject, body, posted) "
            "VALUES(:a, 0, 'Fuzzer', 'Hello', 'First line\n```\nSecond line', 1767225600)",
            {{":a", LastInsertId()}});
        std::filesystem::create_directories(BoardSettings.files_dir + "Public Files");
        std::ofstream(BoardSettings.files_dir + "Public Files/file.txt") << "some bytes";
        std::filesystem::create_directories(BoardSettings.bulletins_dir);
        std::ofstream(BoardSettings.bulletins_dir + "news.txt") << "News";
        return true;
    }();
    (void)seeded;
    const Connection connection = 9100;
    ResetRequestSessions();
    OpenRequestSession(connection, kind);
    for (size_t at = 0; at < size; at += 200)
        RequestSessionInput(connection, data + at, std::min<size_t>(200, size - at));
    ResetRequestSessions();
}

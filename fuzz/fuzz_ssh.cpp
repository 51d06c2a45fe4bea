// The SSH server's transport from the client's first byte: the identification line, the
// packet layer and the key exchange messages, and the dispatch of whatever follows.
#include <algorithm>
#include <cstdlib>

#include "fuzz_board.h"
#include "terminal/ssh_session.h"
#include "wiring/screen_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool keyed = [] {
        Board();
        return LoadOrMakeHostKey();
    }();
    if (!keyed) std::abort();
    InitNodeTable();
    const Connection connection = 7000;
    OpenSshSession(connection);
    for (size_t at = 0; at < size; at += 512)
        ReadSshTransport(connection, data + at, std::min<size_t>(512, size - at));
    DropClosedSshSession(connection);
    return 0;
}

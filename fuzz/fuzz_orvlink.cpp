// A board link's incoming bytes: the line framing, the hello and auth handshake, then the
// events and link messages a linked peer sends. Our nonce is pinned after the accept, so a
// seed's auth line (the peer "Peer" over the secret below) links and the events are reached.
#include <algorithm>
#include <string>

#include "core/settings.h"
#include "federation/orvlink.h"
#include "fuzz_board.h"
#include "platform/work_pool.h"
#include "wiring/screen_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool set = [] {
        Board();
        const std::string ini = "[orvlink]\nsecret = fuzz-secret-1\nname = Home\nport = 2626\n";
        BoardSettings.iniPath =
            WriteInput("orvik.ini", reinterpret_cast<const uint8_t*>(ini.data()), ini.size());
        LoadBoardLinkConfig();
        return true;
    }();
    (void)set;
    InitNodeTable();
    const Connection connection = 9100;
    AcceptBoardLink(connection);
    const int slot = BoardLinkSlotOfConnection(connection);
    if (!slot) std::abort();
    BoardLinkSlots[slot].ourNonce = std::string(32, 'f');
    for (size_t at = 0; at < size && BoardLinkSlotOfConnection(connection) == slot; at += 512)
        BoardLinkInput(connection, data + at, std::min<size_t>(512, size - at));
    FinishAllWork(2000);
    CloseBoardLinkConnection(connection);
    SeenEventIds.clear();
    return 0;
}

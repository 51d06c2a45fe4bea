// What the menus read of the live board network: the who lists heard, the boards on the
// network now and the count of linked boards, all from the link slots and the maps.
#include "federation/board_network.h"

#include "federation/orvlink.h"
#include "platform/clock.h"

std::map<std::string, LinkedWhoList> LinkedWhoLists;

namespace {
// A board whose who list is older than this is no longer counted as on the network.
constexpr int64_t kWhoFreshMs = 180000;
}  // namespace

std::string LinkedBoardNames() {
    std::string out;
    std::vector<std::string> named;
    auto add = [&](const std::string& name) {
        for (const std::string& n : named)
            if (n == name) return;
        named.push_back(name);
        out += (out.empty() ? "" : ", ") + name;
    };
    for (int s = 1; s <= kBoardLinkSlots; ++s) {
        const BoardLinkSlot& slot = BoardLinkSlots[s];
        if (slot.state == kLinkLinked && slot.authenticated && !slot.peerName.empty())
            add(slot.peerName);
    }
    const int64_t now = TickMs();
    for (const auto& [board, who] : LinkedWhoLists)
        if (now - who.arrivedMs < kWhoFreshMs) add(board);
    return out;
}

int64_t CountLinkedBoards() {
    int64_t n = 0;
    for (int s = 1; s <= kBoardLinkSlots; ++s)
        if (BoardLinkSlots[s].state == kLinkLinked && BoardLinkSlots[s].authenticated) ++n;
    return n;
}

std::string SharedRoomList = ",lobby,";

// Zuravirad's trade: a port's buying and selling, and the StarDock's holds, fighters,
// shields, colonists and ships.
#include <algorithm>

#include "core/text.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_rules.h"
#include "terminal/output.h"

namespace {
std::string Lower(const char* text) {
    return LowerAscii(text);
}
}  // namespace

// Trades at the port in the trader's sector. Whether the trader sells or buys is decided by
// PortBuys, not by the caller. A refusal returns before the end, so it costs no turn and saves
// nothing.
void TradeGood(Node& node, int64_t good, int64_t amount) {
    StarPlayerRow t;
    StarSectorRow s;
    if (!LoadTrader(node.userId, t) || !LoadSector(t.sector, s) || s.port.empty()) return;
    if (t.turns <= 0) {
        PrintLine(node, "|12No turns left today.");
        return;
    }
    // Fixed before the stock changes, so the whole deal goes at one price; the next deal sees the
    // new one.
    const int64_t price = PortPrice(s, good);
    // These are references into s and t, so the changes below land in the rows that are saved at
    // the end.
    int64_t& port = PortQuantity(s, good);
    int64_t& cargo = CargoQuantity(t, good);
    const std::string name = Lower(GoodName(good));
    if (PortBuys(s, good)) {
        // For a good the port buys, its quantity is how much more it will take, and so it falls
        // with each sale.
        const int64_t a = std::min({amount, cargo, port});
        if (a <= 0) {
            PrintLine(node, "|12You've none it wants.");
            return;
        }
        port -= a;
        cargo -= a;
        t.credits += price * a;
        PrintLine(node, "|10You sell " + std::to_string(a) + " " + name + " for " +
                            std::to_string(price * a) + " credits.");
    } else {
        // Stock and free holds cap the amount before it is multiplied by the price, so the large
        // kEmptyAmount never reaches that sum. If credits fall short, the division gives what they
        // cover: at 17 each, 100 credits buy 5 for 85. Testing price > 0 keeps out a division by
        // zero.
        int64_t a = std::min({amount, port, t.holds - CargoUsed(t)});
        if (price > 0 && t.credits < price * a) a = t.credits / price;
        if (a <= 0) {
            PrintLine(node, "|12You can't buy any.");
            return;
        }
        port -= a;
        cargo += a;
        t.credits -= price * a;
        PrintLine(node, "|10You buy " + std::to_string(a) + " " + name + " for " +
                            std::to_string(price * a) + " credits.");
    }
    t.turns -= 1;
    SaveTrader(t);
    SaveSector(s);
}

// Buys one kind of item, named by the stAsk key, after cutting the number to what the ship can
// take. Lack of credits refuses holds, fighters and shields outright, but just lowers the number
// of colonists.
void BuyAtStarDock(Node& node, const std::string& what, const std::string& typed) {
    StarPlayerRow t;
    if (!LoadTrader(node.userId, t)) return;
    int64_t n = TypedNumber(typed);
    int64_t cost = 0;
    int64_t* item = nullptr;
    if (what == "holds" || what == "fighters" || what == "shields") {
        // These numbers are ShipSpec's columns for most holds, fighters and shields.
        const int64_t column = what == "holds" ? 1 : what == "fighters" ? 2 : 3;
        item = column == 1 ? &t.holds : column == 2 ? &t.fighters : &t.shields;
        const int64_t most = ShipSpec(t.ship, column);
        // With 140 holds on a ship that takes 150, asking for 20 buys 10. At the limit n becomes 0
        // and is refused below.
        if (*item + n > most) n = most - *item;
        cost = n * (column == 1 ? kHoldPrice : column == 2 ? kFighterPrice : kShieldPrice);
    } else if (what == "colonists") {
        item = &t.colonists;
        const int64_t free = t.holds - CargoUsed(t);
        // Colonists need free holds. Enter takes as many as fit, and the next line lowers that to
        // what the credits cover.
        if (TrimSpaces(typed).empty() || n > free) n = free;
        if (t.credits < n * kColonistPrice) n = t.credits / kColonistPrice;
        cost = n * kColonistPrice;
    } else {
        return;
    }
    if (n < 1 || t.credits < cost) {
        PrintLine(node, "|12That's more than you can buy, or the ship can carry.");
        return;
    }
    t.credits -= cost;
    *item += n;
    SaveTrader(t);
    PrintLine(node, "|10Done: " + std::to_string(n) + " " + what + " for " + std::to_string(cost) +
                        " credits.");
}

// Returns true when it has told the player something, even a refusal, and false when it did
// nothing: no trader, no such class, or the class already flown.
bool BuyShip(Node& node, int64_t shipClass) {
    StarPlayerRow t;
    if (!LoadTrader(node.userId, t)) return false;
    if (shipClass < 1 || shipClass > 3 || shipClass == t.ship) return false;
    // Half the old ship's price comes off: from Heavy freighter to Battlecruiser is 95000 - 22500
    // = 72500. Going back to the Merchant cruiser, priced 0, gives a negative cost, so the
    // subtraction below pays credits out.
    const int64_t cost = ShipSpec(shipClass, 0) - ShipSpec(t.ship, 0) / 2;
    const std::string name = ShipName(shipClass);
    if (t.credits < cost) {
        PrintLine(node, "|12A " + name + " costs " + std::to_string(cost) +
                            " credits after your part exchange; you have " +
                            std::to_string(t.credits) + ".");
        return true;
    }
    t.credits -= cost;
    t.ship = shipClass;
    // The new ship's limits cut off any excess, without payment. Holds must be cut before the
    // cargo loop, which measures against them.
    t.holds = std::min(t.holds, ShipSpec(shipClass, 1));
    t.fighters = std::min(t.fighters, ShipSpec(shipClass, 2));
    t.shields = std::min(t.shields, ShipSpec(shipClass, 3));
    // Cargo that no longer fits goes a unit at a time: colonists, then ore, organics, equipment.
    for (int64_t* cargo : {&t.colonists, &t.ore, &t.org, &t.equ}) {
        // Measured again for each kind, so a later one loses just what is still over. Moving from
        // 300 holds to 200 with 50 colonists, 100 ore, 100 organics and 50 equipment, all 50
        // colonists go, then 50 ore, and the rest stays.
        const int64_t over = CargoUsed(t) - t.holds;
        if (over > 0) *cargo -= std::min(*cargo, over);
    }
    SaveTrader(t);
    PrintLine(node, "|10You fly out of the StarDock in your new " + name + ".");
    AddStarNews(t.name + " bought a " + name + ".");
    return true;
}

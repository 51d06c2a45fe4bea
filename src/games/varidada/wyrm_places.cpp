// The places of the village a warrior walks to: the forest with its fights and chance events,
// the weapon and armour shops with their trade-in, the healer and the bank.
#include <algorithm>

#include "accounts/columns.h"
#include "core/random.h"
#include "core/text.h"
#include "games/varidada/varidada.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
std::string N(int64_t n) {
    return std::to_string(n);
}

void PlaceTop(Node& node, const WyrmPlayerRow& row, const std::string& title) {
    ShowWyrmTitle(node, title);
    ShowWyrmStatusLine(node, row);
    SendNewLine(node);
}

// The level as a price factor, at least 1. The healer also divides by it, so a level of 0 in the
// row would otherwise mean a division by zero.
int64_t Level(const WyrmPlayerRow& row) {
    return std::max<int64_t>(row.level, 1);
}

// One chance happening in place of a monster. The forest fight has already been taken off and
// saved by HandleWyrmForestKey, so even the quiet outcome costs one.
void ForestEvent(Node& node, WyrmPlayerRow& row) {
    const int64_t l = Level(row);
    switch (Random(0, 4)) {
        case 0: {
            // At level 3 this is 180 gold plus a draw up to 60.
            const int64_t g = 20 * l * l + Random(0, 20 * l);
            row.gold = WyrmGoldPlus(row.gold, g);
            PrintLine(node, "|14You find a leather bag under a root: |15" + N(g) + " gold|14!");
            break;
        }
        case 1:
            row.hp = row.maxhp;
            PrintLine(node,
                      "|11A fairy lands on your shoulder and sings. |07Your wounds close: "
                      "|10full hit points|07.");
            break;
        case 2: {
            const int64_t x = 6 * l * l;
            // Only the total grows here. The level check is in Reward, so a level reached through
            // this story is granted at the next fight won.
            row.xp += x;
            PrintLine(node, "|07An old woman by a fire tells you stories of the Wyrm. |15+" + N(x) +
                                "|07 experience.");
            break;
        }
        case 3: {
            // A quarter rounded down, so the snare can't kill: 20 hit points lose 5, and 3 lose
            // none.
            const int64_t s = row.hp / 4;
            row.hp -= s;
            PrintLine(node, "|12A snare! |07You get free, but it costs you |12" + N(s) +
                                "|07 hit points.");
            break;
        }
        default:
            PrintLine(node,
                      "|07You hear the Wyrm far off, and the whole forest goes quiet. "
                      "|08(Nothing happens. This time.)");
    }
    SaveWyrmPlayer(row);
    WyrmPause(node);
}
}  // namespace

// The Wyrm's entry appears only at the top level. Hiding it isn't what bars the way:
// HandleWyrmForestKey tests the level again when W is pressed.
void ShowWyrmForest(Node& node, const WyrmPlayerRow& row) {
    PlaceTop(node, row, "the forest");
    PrintLine(node, "|02Tall dark trees. Something moves in the bracken.");
    SendNewLine(node);
    PrintWyrmMenuItem(node, "L", "Look for something to kill");
    SendNewLine(node);
    if (row.level >= kWyrmTopLevel) {
        PrintWyrmMenuItem(node, "W", "seek the Wyrm");
        SendNewLine(node);
    }
    PrintWyrmMenuItem(node, "H", "go back to the village");
    SendNewLine(node);
    SendNewLine(node);
    node.vars["wy"] = "forest";
    ShowPrompt(node, "|02The forest |08\u00bb |07", kStateVaridada);
}

// Spends a fight on a monster, a chance event or the Wyrm. The fight itself then goes on through
// the fight prompt, not through this method.
void HandleWyrmForestKey(Node& node, WyrmPlayerRow& row, const std::string& key) {
    if (key == "L") {
        if (row.fights < 1) {
            PrintLine(node, "|CR|07You're too tired to fight any more today.");
            WyrmPause(node);
            return;
        }
        // Taken off and saved before it is known what turns up, so running away or dropping the
        // line doesn't give the fight back.
        --row.fights;
        SaveWyrmPlayer(row);
        SendNewLine(node);
        SendNewLine(node);
        if (Random(0, 7) == 0) {
            ForestEvent(node, row);
            return;
        }
        SetUpWyrmMonster(node, row, false);
        PrintLine(node, "|14A " + Var(node, "mName") + " leaps out at you!");
        ShowWyrmFightHeader(node, row);
    } else if (key == "W" && row.level >= kWyrmTopLevel && row.fights >= 1) {
        // The condition above has made sure that at least one fight is left, so the count can't go
        // below zero. Without the level or a fight, W just shows the forest again.
        --row.fights;
        SaveWyrmPlayer(row);
        SendNewLine(node);
        SendNewLine(node);
        PrintLine(node,
                  "|12You follow the scorched trees to a cave. The ground shakes. The Wyrm wakes.");
        SetUpWyrmMonster(node, row, true);
        ShowWyrmFightHeader(node, row);
    } else if (key == "H" || key == "ESC" || key == "Q") {
        DrawWyrmVillage(node);
    } else {
        ShowWyrmForest(node, row);
    }
}

// One screen for both shops. The choice is carried to the next input in wy, as "buy1" for armour
// and "buy0" for weapons.
void ShowWyrmShop(Node& node, const WyrmPlayerRow& row, bool armour) {
    PlaceTop(node, row, armour ? "Hilda's armour" : "Grimbold's weapons");
    PrintLine(node, armour ? "|07Hilda looks you up and down. |06\"You'll want something sturdier "
                             "than that.\""
                           : "|07Grimbold the smith wipes his hands. |06\"Sharp things, sharp "
                             "prices.\"");
    const int64_t mine = armour ? row.armour : row.weapon;
    PrintLine(node, "|08You have |07" + WyrmItemName(armour, mine) +
                        "|08; it's worth half its price in trade.");
    SendNewLine(node);
    // Item 0, bare hands or rags, isn't for sale, so the list starts at 1. The upper end must
    // match the item table and the range check in HandleWyrmBuy.
    for (int64_t i = 1; i <= 11; ++i)
        PrintLine(node, "|15" + RightAligned(N(i), 3) + "  |07" +
                            LeftAligned(WyrmItemName(armour, i), 16) + "|08 +" +
                            RightAligned(N(WyrmItemPower(i)), 2) + "  |14" +
                            RightAligned(N(WyrmItemPrice(i)), 7) + " gold" +
                            (i == mine ? "  |10(yours)" : ""));
    SendNewLine(node);
    node.vars["wy"] = armour ? "buy1" : "buy0";
    AskLine(node, "|07Buy which (Enter to leave)? |15", kStateVaridada, 2, "");
}

// Buys item n with the old one in part payment, or says why not. A number outside 1 to 11 goes
// back to the village without a message.
void HandleWyrmBuy(Node& node, WyrmPlayerRow& row, bool armour, const std::string& line) {
    const int64_t n = TypedNumber(line);
    if (n < 1 || n > 11) {
        DrawWyrmVillage(node);
        return;
    }
    // A reference into the row, so assigning to it below changes the warrior's gear. The cost has
    // to be worked out before that, while it still names the old item.
    int64_t& mine = armour ? row.armour : row.weapon;
    // Moving from the Stick (100) to the Dagger (400) costs 400 - 50 = 350. Going down from the
    // Short sword (1000) to the Stick gives 100 - 500 = -400, which means 400 gold is paid out.
    const int64_t cost = WyrmItemPrice(n) - WyrmItemPrice(mine) / 2;
    // Tested before the price, since trading an item for itself would otherwise cost half its
    // price for nothing.
    if (n == mine) {
        PrintLine(node, "|07You have that one already.");
    } else if (row.gold < cost) {
        PrintLine(node, "|12You can't afford that. |07It's |14" + N(cost) +
                            "|07 with your old one in trade.");
    } else {
        // A trade downwards pays out: the purse stops at the largest amount.
        row.gold = WyrmGoldPlus(row.gold, -cost);
        mine = n;
        SaveWyrmPlayer(row);
        PrintLine(node, "|10Done. |07You now have |15" + WyrmItemName(armour, n) + "|07 (|14" +
                            N(cost) + " gold|07).");
    }
    WyrmPause(node);
}

// Offers healing only to the wounded, at one gold per level for each point: 8 missing points at
// level 3 cost 24. A healthy warrior gets a key prompt that leads straight back to the village.
void ShowWyrmHealer(Node& node, const WyrmPlayerRow& row) {
    PlaceTop(node, row, "the healer");
    const int64_t l = Level(row);
    if (row.hp < row.maxhp) {
        PrintLine(node, "|07\"Healing all of that will be |14" + N((row.maxhp - row.hp) * l) +
                            " gold|07.\" |08(" + N(l) + " a point)");
        node.vars["wy"] = "heal";
        ShowPrompt(node,
                   "|08[|15A|08]|07ll  |08[|15S|08]|07ome  |08[|15Enter|08]|07 leave |08\u00bb |07",
                   kStateVaridada);
        return;
    }
    PrintLine(node, "|07The healer peers at you. |06\"Nothing wrong with you. Off you go.\"");
    PressAKey(node, kStateVaridadaVillage);
}

void HandleWyrmHealerKey(Node& node, WyrmPlayerRow& row, const std::string& key) {
    const int64_t l = Level(row);
    if (key == "A") {
        // The floor of 0 covers hit points above the maximum, which would otherwise give a
        // negative price and take points away.
        int64_t cost = std::max<int64_t>(0, row.maxhp - row.hp) * l;
        // Too little gold buys as many whole points as it can. At level 3 with 10 gold, 10 / 3 * 3
        // = 9 is charged for 3 points and 1 gold stays. Rounding to a multiple of l keeps the cost
        // / l below exact.
        if (cost > row.gold) cost = (std::max<int64_t>(row.gold, 0) / l) * l;
        row.hp += cost / l;
        row.gold -= cost;
        SaveWyrmPlayer(row);
        PrintLine(node,
                  "|CR|10The healer's hands glow. |07You have |15" + N(row.hp) + "|07 HP now.");
        WyrmPause(node);
    } else if (key == "S") {
        SendNewLine(node);
        node.vars["wy"] = "healsome";
        AskLine(node, "|07How many points? |15", kStateVaridada, 5, "");
    } else {
        DrawWyrmVillage(node);
    }
}

// Heals the number typed, cut down first to the points missing and then to what the purse can pay.
// Zero or less changes nothing, and the current hit points are shown in either case.
void HandleWyrmHealSome(Node& node, WyrmPlayerRow& row, const std::string& line) {
    const int64_t l = Level(row);
    // Limited before it is multiplied by the level, so a huge typed number doesn't reach the price
    // sum.
    int64_t n = std::min(TypedNumber(line), row.maxhp - row.hp);
    if (l * n > row.gold) n = row.gold / l;
    if (n > 0) {
        row.hp += n;
        row.gold -= l * n;
        SaveWyrmPlayer(row);
    }
    PrintLine(node, "|07You have |15" + N(row.hp) + "|07 HP now.");
    WyrmPause(node);
}

void ShowWyrmBank(Node& node, const WyrmPlayerRow& row) {
    PlaceTop(node, row, "the bank");
    PrintLine(node, "|07A gnome counts coins behind iron bars. Gold here can't be stolen.");
    SendNewLine(node);
    node.vars["wy"] = "bank";
    ShowPrompt(node,
               "|08[|15D|08]|07eposit  |08[|15W|08]|07ithdraw  |08[|15Enter|08]|07 leave |08\u00bb "
               "|07",
               kStateVaridada);
}

// Only asks for the amount; wy remembers the direction until the line has been typed. No gold
// moves here, so the row isn't needed.
void HandleWyrmBankKey(Node& node, const std::string& key) {
    if (key == "D" || key == "W") {
        SendNewLine(node);
        node.vars["wy"] = key == "D" ? "deposit" : "withdraw";
        AskLine(node,
                key == "D" ? "|07Deposit how much (Enter: all)? |15"
                           : "|07Withdraw how much (Enter: all)? |15",
                kStateVaridada, 10, "");
        return;
    }
    DrawWyrmVillage(node);
}

// Both directions share this code: from and to are references to purse and bank, swapped for a
// withdrawal. What leaves one side enters the other, so their sum stays the same.
void HandleWyrmBankAmount(Node& node, WyrmPlayerRow& row, bool deposit, const std::string& line) {
    int64_t& from = deposit ? row.gold : row.bank;
    int64_t& to = deposit ? row.bank : row.gold;
    int64_t amount = TypedNumber(line);
    // An empty line means everything, and so does asking for too much: typing 500 with 300 at hand
    // moves 300. Emptiness is tested on the text itself, so a typed 0 still moves nothing.
    if (TrimSpaces(line).empty() || amount > from) amount = from;
    // Only what the other side can hold moves; the rest stays where it was.
    amount = WyrmGoldThatFits(to, amount);
    if (amount > 0) {
        from -= amount;
        to += amount;
    }
    SaveWyrmPlayer(row);
    ShowWyrmBank(node, row);
}

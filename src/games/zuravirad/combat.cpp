// Zuravirad's fighters left to hold a sector, and one trader attacking another.
#include <algorithm>

#include "core/database.h"
#include "core/text.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_rules.h"
#include "messages/notices.h"
#include "terminal/output.h"

namespace {
// Fighters are spent here in two ways: left in a sector as its guard, or sent against another
// trader in the same sector. Both paths load fresh rows, turn down what the rules forbid before
// changing anything, alter the rows in memory and save them at the end. The attack leaves the dice
// to StarFight and the split of the defender's losses between shields and fighters to TakeHits.
std::string N(int64_t n) {
    return std::to_string(n);
}
}  // namespace

void DeployFighters(Node& node, int64_t n) {
    StarPlayerRow t;
    StarSectorRow s;
    if (!LoadTrader(node.userId, t) || !LoadSector(t.sector, s)) return;
    // A request above what the ship carries is cut to it: asking for 500 with 120 aboard deploys
    // 120. Zero or less ends without a message.
    n = std::min(n, t.fighters);
    if (n <= 0) return;
    if (s.fighters > 0 && s.fowner != t.user) {
        PrintLine(node, "|12Someone else's fighters hold this sector: break through them first.");
        return;
    }
    s.fighters += n;
    s.fowner = t.user;
    t.fighters -= n;
    SaveSector(s);
    SaveTrader(t);
    PrintLine(node, "|10" + N(s.fighters) + " fighters now guard sector " + N(t.sector) + ".");
}

void AttackTrader(Node& node, const std::string& typed) {
    const std::string name = TrimSpaces(typed);
    StarPlayerRow t;
    if (name.empty() || !LoadTrader(node.userId, t)) return;
    if (t.sector <= kFederationLast) {
        PrintLine(node, "|12Not in Federation space.");
        return;
    }
    if (t.turns <= 0) {
        PrintLine(node, "|12No turns left today.");
        return;
    }
    const int64_t targetId = QueryInt(
        "SELECT user FROM star_players WHERE name = :n COLLATE NOCASE AND sector = :s AND user "
        "<> :u AND alive = 1",
        {{":n", name}, {":s", t.sector}, {":u", t.user}});
    StarPlayerRow v;
    if (targetId == 0 || !LoadTrader(targetId, v)) {
        PrintLine(node, "|12There's no trader called " + name + " here.");
        return;
    }
    if (SameCorporation(t.user, v.user)) {
        PrintLine(node, "|12" + v.name + " is in your corporation.");
        return;
    }
    if (t.fighters <= 0) {
        PrintLine(node, "|12You have no fighters to attack with.");
        return;
    }
    int64_t a = t.fighters;
    int64_t d = v.fighters + v.shields;
    StarFight(a, d);
    t.turns -= 1;
    // This comes after StarFight but before either row takes its losses, so the counts shown are
    // those the fight began with.
    PrintLine(node,
              "|07Your " + N(t.fighters) + " fighters against " + v.name + "'s " + N(v.fighters) +
                  (v.shields > 0 ? " and " + N(v.shields) + " shields" : std::string()) + "...");
    t.fighters = a;
    // What d lost goes to the shields first. With 50 fighters, 20 shields and d down to 30, the 40
    // hits use up the shields and 20 fighters, leaving 30.
    TakeHits(v, v.fighters + v.shields - d);
    if (d > 0) {
        PrintLine(node, "|12You lost every fighter. " + v.name + " has " + N(d) + " left.");
        AddStarNews(v.name + " fought off " + t.name + " in sector " + N(t.sector) + ".");
    } else {
        // Whole-number division rounds down: 1003 credits give 250 and leave 753.
        const int64_t loot = v.credits / 4;
        t.credits += loot;
        v.credits -= loot;
        v.alive = 0;
        v.deaths += 1;
        t.kills += 1;
        PrintLine(node, "|10" + v.name + "'s ship is destroyed! |07You take " + N(loot) +
                            " credits from the wreck.");
        AddStarNews(t.name + " destroyed " + v.name + "'s ship in sector " + N(t.sector) + ".");
        NotifyUserNodes(
            v.user,
            "|12** " + t.name + " has destroyed your ship! A new one waits at Sol tomorrow. **");
    }
    // The target query left out t.user, so these are two different rows and neither save
    // overwrites the other.
    SaveTrader(t);
    SaveTrader(v);
}

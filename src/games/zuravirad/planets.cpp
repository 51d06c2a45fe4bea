// Zuravirad's planets: landing (collect, claim, conquer or leave a partner's be) and the
// owner's actions on the planet (colonists down, goods up, fighters left or taken).
#include <algorithm>

#include "core/database.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_rules.h"
#include "games/zuravirad/zuravirad_screens.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
std::string N(int64_t n) {
    return std::to_string(n);
}

// Sets the one-key question whose answer comes back through HandleZuraviradPromptInput to
// HandlePlanetAction, which asks it again after each action until Enter or another key leads back
// to the sector.
void AskPlanetAction(Node& node) {
    AskZuravirad(node, "planet",
                 "|15D|07rop colonists, |15T|07ake goods, |15L|07eave fighters, |15P|07ick up "
                 "fighters (Enter: done): |15",
                 1);
}
}  // namespace

// Four outcomes, tested in order: the owner collects and stays for the action menu, a corporation
// partner's planet is left alone, an owned planet in Federation space is refused, and otherwise
// the trader fights for it or claims it. Without a planet here it just pauses back to the sector.
void LandOnPlanet(Node& node) {
    StarPlayerRow t;
    StarSectorRow s;
    if (!LoadTrader(node.userId, t) || !LoadSector(t.sector, s) || s.planet.empty()) {
        PressAKey(node, kStateZuraviradSector);
        return;
    }
    if (s.powner == t.user) {
        // Kept in a local because pcash is zeroed before the message that names the sum is
        // printed.
        const int64_t cash = s.pcash;
        t.credits += cash;
        s.pcash = 0;
        t.turns -= 1;
        SaveTrader(t);
        SaveSector(s);
        PrintLine(node, "|10You land on " + s.planet + ". |07Its treasury has |14" + N(cash) +
                            "|07 credits for you.");
        PrintLine(node, "|07Colonists |15" + N(s.colonists) + "|07 (on board |15" + N(t.colonists) +
                            "|07). Made here: ore |15" + N(s.pore) + "|07, organics |15" +
                            N(s.porg) + "|07, equipment |15" + N(s.pequ));
        PrintLine(node, "|07Fighters guarding it |15" + N(s.pfighters) + "|07 (yours |15" +
                            N(t.fighters) + "|07)");
        AskPlanetAction(node);
        return;
    }
    if (s.powner != 0 && SameCorporation(s.powner, t.user)) {
        PrintLine(node, "|10" + s.planet + " belongs to " + HandleByUserId(s.powner) +
                            ", of your corporation. |07You leave it in peace.");
    } else if (s.powner != 0 && t.sector <= kFederationLast) {
        PrintLine(node, "|12Not in Federation space.");
    } else {
        if (s.powner != 0) {
            // StarFight changes both counts, so the trader's survivors are copied back from the
            // local afterwards. Any guards left in s.pfighters mean the attack failed, and those
            // losses are saved as well.
            int64_t mine = t.fighters;
            StarFight(mine, s.pfighters);
            t.fighters = mine;
            if (s.pfighters > 0) {
                PrintLine(node, "|12" + s.planet + "'s fighters beat you off. It has " +
                                    N(s.pfighters) + " left.");
            } else {
                PrintLine(node, "|10" + s.planet + " falls to you! |07Its treasury: |14" +
                                    N(s.pcash) + "|07 credits, and " + N(s.colonists) +
                                    " colonists who work for you now.");
                // Must come before powner is overwritten, or the news would name the conqueror as
                // the loser.
                AddStarNews(t.name + " took the planet " + s.planet + " from " +
                            HandleByUserId(s.powner) + ".");
                s.powner = t.user;
                t.credits += s.pcash;
                s.pcash = 0;
            }
        } else {
            s.powner = t.user;
            s.pcash = 0;
            PrintLine(node, "|10You claim " + s.planet +
                                "! |07It pays you every day; land again to collect, and bring "
                                "colonists.");
            AddStarNews(t.name + " claimed the planet " + s.planet + " in sector " + N(t.sector) +
                        ".");
        }
        // A fight costs a turn whether won or lost, and so does a claim. The partner and
        // Federation branches skip this and save nothing.
        t.turns -= 1;
        SaveTrader(t);
        SaveSector(s);
    }
    PressAKey(node, kStateZuraviradSector);
}

// Loads the rows again and checks ownership anew, since the answer arrives in a later call than
// the landing and the planet may have changed hands in between. An unknown key redraws the sector
// without saving.
void HandlePlanetAction(Node& node, const std::string& key) {
    StarPlayerRow t;
    StarSectorRow s;
    if (!LoadTrader(node.userId, t) || !LoadSector(t.sector, s) || s.planet.empty() ||
        s.powner != t.user) {
        DrawSector(node);
        return;
    }
    if (key == "D") {
        if (t.colonists > 0) {
            PrintLine(node, "|10" + N(t.colonists) + " colonists settle on " + s.planet +
                                ". |07They'll make goods, and pay, from tomorrow.");
            s.colonists += t.colonists;
            t.colonists = 0;
        } else {
            PrintLine(node, "|12You have no colonists aboard: Sol's StarDock has them.");
        }
    } else if (key == "T") {
        for (auto [store, cargo] :
             {std::pair{&s.pequ, &t.equ}, std::pair{&s.porg, &t.org}, std::pair{&s.pore, &t.ore}}) {
            // CargoUsed is worked out again on each pass, so equipment fills the holds first, then
            // organics, then ore. With 12 holds free and 5 equipment, 10 organics and 8 ore in
            // store, it loads 5, 7 and 0.
            const int64_t n = std::max<int64_t>(0, std::min(*store, t.holds - CargoUsed(t)));
            *store -= n;
            *cargo += n;
        }
        PrintLine(node, "|10Your holds are loaded: |07ore " + N(t.ore) + ", organics " + N(t.org) +
                            ", equipment " + N(t.equ) + ".");
    } else if (key == "L") {
        // Printed before the transfer, while t.fighters still holds the number being left.
        PrintLine(node, "|10You leave " + N(t.fighters) + " fighters to guard it.");
        s.pfighters += t.fighters;
        t.fighters = 0;
    } else if (key == "P") {
        // Room is the ship class's fighter limit less those aboard: a Merchant cruiser takes 2500,
        // so with 2400 aboard and 300 on the planet, 100 come up and 200 stay.
        const int64_t room = std::max<int64_t>(0, ShipSpec(t.ship, 2) - t.fighters);
        const int64_t n = std::max<int64_t>(0, std::min(s.pfighters, room));
        s.pfighters -= n;
        t.fighters += n;
        PrintLine(node, "|10You take " + N(n) + " fighters aboard.");
    } else {
        DrawSector(node);
        return;
    }
    // Goods, colonists and fighters move between the two rows, so both must be saved or units
    // would be doubled or lost. No turn is charged here; landing already cost one.
    SaveTrader(t);
    SaveSector(s);
    AskPlanetAction(node);
}

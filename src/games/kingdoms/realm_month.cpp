// A realm's month (harvest, taxes, food, children and pay, with its one-line report) and the
// explorers of the E key.
#include "core/random.h"
#include "games/kingdoms/kingdoms.h"
#include "terminal/output.h"

namespace {
// Works out one month of a realm in the caller's row: harvest and taxes come in first, then people
// eat, then soldiers are paid. ExploreRealm buys land and then runs such a month. RunRealmMonth
// neither checks the turns nor saves, so its callers do both, as ExploreRealm does.
std::string N(int64_t n) {
    return std::to_string(n);
}
}  // namespace

void RunRealmMonth(Node& node, RealmPlayerRow& r, bool quiet) {
    const int64_t freeLand = r.land - RealmBuildings(r);
    // 10 farms and 50 free acres give 900 + 150 = 1050 bushels.
    const int64_t harvest = r.farms * 90 + freeLand * 3;
    const int64_t eaten = r.peasants + r.soldiers * 2;
    r.food += harvest;
    const int64_t income = r.peasants * r.tax / 40 + r.markets * 80;
    r.gold += income;
    // Set before any famine, so soldiers who desert from hunger this month are still counted in
    // the pay.
    const int64_t pay = r.soldiers / 2;

    std::string report;
    if (r.food < eaten) {
        const int64_t starved = r.peasants / 10;
        r.peasants -= starved;
        r.soldiers -= r.soldiers / 20;
        r.food = 0;
        report = "|12Famine!|07 Only |15" + N(harvest) + "|07 bushels: |12" + N(starved) +
                 "|07 peasants starve, soldiers desert.";
    } else {
        r.food -= eaten;
        // Higher tax means fewer births: 500 peasants at 10% tax give 500 * 10 / 100 + 10 = 60.
        int64_t born = r.peasants * (12 - r.tax / 5) / 100 + 10;
        const int64_t room = r.land * 25 - r.peasants;
        if (born > room) born = room;
        // An overcrowded realm shrinks by a quarter of the excess: 100 acres with 2600 peasants
        // have room -100, so born becomes -25.
        if (born < 0 && room < 0) born = room / 4;
        r.peasants += born;
        report = "|07A month: |15" + N(harvest) + "|07 bushels harvested, |15" + N(eaten) +
                 "|07 eaten, |14" + N(income) + "|07 gold in, |15" + N(born) + "|07 born.";
    }
    if (!quiet) PrintLine(node, report);

    if (r.gold < pay) {
        const int64_t deserters = r.soldiers / 10;
        r.soldiers -= deserters;
        r.gold = 0;
        if (!quiet)
            PrintLine(node, "|12The treasury is empty:|07 |12" + N(deserters) +
                                "|07 unpaid soldiers go home.");
    } else {
        r.gold -= pay;
    }
    // Keeps a few peasants, so the realm can grow again.
    if (r.peasants < 10) r.peasants = 10;
    r.turns -= 1;
    r.played += 1;
}

void ExploreRealm(Node& node, RealmPlayerRow& r) {
    SendNewLine(node);
    if (r.turns <= 0) {
        PrintLine(node, "|12The day's months are spent.");
        return;
    }
    if (r.gold < 100) {
        PrintLine(node, "|12An expedition costs 100 gold.");
        return;
    }
    r.gold -= 100;
    const int64_t found = Random(0, 12) + (r.land < 200 ? 9 : 3);
    // Added before the month runs, so the new acres already count as free land in its harvest.
    r.land += found;
    PrintLine(node, "|07Your explorers find |15" + N(found) + "|07 acres of good land.");
    RunRealmMonth(node, r, false);
    SaveRealm(r);
}

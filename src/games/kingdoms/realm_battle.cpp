// One battle between two realms: the checks in order, the armies' strengths, victory or defeat
// with its chronicle line, and the defender told by mail from 'Kingdoms' (never on-line).
#include <algorithm>

#include "core/database.h"
#include "core/random.h"
#include "games/kingdoms/kingdoms.h"
#include "messages/mail.h"
#include "terminal/output.h"
#include "terminal/written_text.h"

namespace {
// Fights one attack from start to finish. The defender is looked up by realm or ruler name, the
// refusals are checked, and only then are an attack and a month spent and the two strengths drawn.
// The outcome moves land, gold and soldiers between the two rows, writes a news line and mails the
// defender. The defender's row is saved here, while the attacker's changes stay in the caller's
// row, which the caller has to save.
std::string N(int64_t n) {
    return std::to_string(n);
}

constexpr const char* kMailSignature = "\n\nDoors & games, K.";

// Why the attack is not made (nothing changes then); empty when it is.
std::string Refusal(const RealmPlayerRow& attacker, const RealmPlayerRow& defender) {
    // The first reason that applies is the one shown. Attacking yourself comes before the
    // protection checks, so a new ruler who names their own realm reads about that and not about
    // the council.
    if (defender.user == attacker.user) return "|12Your soldiers won't march on their own homes.";
    if (RealmProtected(defender))
        return "|12" + WrittenText(defender.realm) +
               " is new, and under the council's protection for now.";
    if (RealmProtected(attacker))
        return "|12While you're under the council's protection you may not attack.";
    if (attacker.attacks <= 0) return "|12Your army has marched enough today.";
    if (attacker.soldiers < 10) return "|12You have hardly any soldiers.";
    if (attacker.turns <= 0) return "|12The day's months are spent.";
    return "";
}

bool FindDefender(const std::string& target, RealmPlayerRow& defender) {
    // One word is matched against both realm and ruler names. If several rows match, the lowest
    // user id is taken, so the same word finds the same realm each time. The -1 stands for no
    // match.
    const int64_t user = QueryInt(
        "SELECT user FROM realm_players WHERE realm = :w OR name = :w COLLATE NOCASE "
        "ORDER BY user LIMIT 1",
        {{":w", target}}, -1);
    return user >= 0 && LoadRealm(user, defender);
}
}  // namespace

void AttackRealm(Node& node, RealmPlayerRow& a, const std::string& target) {
    RealmPlayerRow d;
    if (!FindDefender(target, d)) {
        PrintLine(node, "|12There's no realm called that.");
        return;
    }
    const std::string refusal = Refusal(a, d);
    if (!refusal.empty()) {
        PrintLine(node, refusal);
        return;
    }
    // Spent only after all the refusals, so a mistyped name or a refused attack costs nothing. The
    // battle uses up a month of the day, but no harvest or pay is run here.
    a.attacks -= 1;
    a.turns -= 1;
    a.played += 1;

    // Each side's strength is 90 percent plus a draw of up to 20. With a draw of 10, 200 soldiers
    // attack with 200.
    const int64_t attack = a.soldiers * (90 + Random(0, 20)) / 100;
    // A tower counts as 25 soldiers and the defender gets a fifth on top. With a draw of 10, 100
    // soldiers and 2 towers make 150, then 150 * 6 / 5 = 180. Multiplying before dividing keeps
    // the loss from rounding small.
    const int64_t defence = (d.soldiers + d.towers * 25) * (90 + Random(0, 20)) / 100 * 6 / 5;
    PrintLine(node, "|07Your |15" + N(a.soldiers) + "|07 soldiers march on |15" +
                        WrittenText(d.realm) + "|07, held by |15" + N(d.soldiers) +
                        "|07 soldiers and |15" + N(d.towers) + "|07 towers...");

    const std::string aName = a.realm + " (" + a.name + ")";
    std::string subject, body;
    // A tie goes to the defender.
    if (attack > defence) {
        // A tenth of the land, rounded down, but at least one acre: 95 acres lose 9, and 8 acres
        // lose 1.
        const int64_t land = std::max<int64_t>(d.land / 10, 1);
        const int64_t gold = d.gold / 10;
        const int64_t aLoss = a.soldiers * (5 + Random(0, 5)) / 100;
        const int64_t dLoss = d.soldiers * (10 + Random(0, 5)) / 100;
        d.land -= land;
        // Must follow the loss of land, since it fits the buildings to the acres that are left.
        TearDownExtraBuildings(d);
        d.gold -= gold;
        d.soldiers -= dLoss;
        d.losses += 1;
        a.land += land;
        a.gold += gold;
        a.soldiers -= aLoss;
        a.wins += 1;
        PrintLine(node, "|10Victory!|07 You take |15" + N(land) + "|07 acres and |14" + N(gold) +
                            "|07 gold. You lose |15" + N(aLoss) + "|07 soldiers, they lose |15" +
                            N(dLoss) + "|07.");
        AddRealmNews(aName + " conquered " + N(land) + " acres of " + d.realm + ".");
        subject = a.realm + " has taken some of your land";
        body = aName + " attacked " + d.realm + " and won: they took " + N(land) + " acres and " +
               N(gold) + " gold, and " + N(dLoss) + " of your soldiers fell.";
    } else {
        // Fixed shares here, with no draw. Rounding down means an army of 10 loses 1, and a
        // defender with fewer than 20 soldiers loses none.
        const int64_t aLoss = a.soldiers * 15 / 100;
        const int64_t dLoss = d.soldiers * 5 / 100;
        a.soldiers -= aLoss;
        a.losses += 1;
        d.soldiers -= dLoss;
        d.wins += 1;
        PrintLine(node, "|12Defeat.|07 The walls hold, and |15" + N(aLoss) +
                            "|07 of your soldiers don't come back. They lose |15" + N(dLoss) +
                            "|07.");
        AddRealmNews(d.realm + " threw back an attack by " + aName + ".");
        subject = "You threw back " + a.realm;
        body = aName + " attacked " + d.realm + ", and your soldiers held the walls. You lost " +
               N(dLoss) + " of them.";
    }
    // Stored only: the defender reads it in the mailbox, and is not told on-line.
    StoreMail(0, "Kingdoms", d.user, subject, body + kMailSignature, "");
    SaveRealm(d);
}

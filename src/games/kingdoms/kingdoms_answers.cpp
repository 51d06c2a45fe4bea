// State 104: the answers to the Kingdoms questions named by "rlAsk" (founding a realm, months,
// building, recruiting, the tax rate and an attack).
#include <algorithm>

#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "games/kingdoms/kingdoms.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Carries out what a member typed at a Kingdoms question. HandleKingdomsPromptInput reads "rlAsk"
// to learn which question was asked, loads the realm fresh, starts its new day if due and passes
// the row to the function for that answer. That function checks the order, changes the row, saves
// it and leads back to the status page. Founding a realm goes its own way, because there is no row
// to load yet.
std::string N(int64_t n) {
    return std::to_string(n);
}

bool Cancelled(const std::string& answer) {
    return answer.empty() || answer == "\x1b";
}

void FoundRealm(Node& node, const std::string& line) {
    const std::string name = FirstChars(TrimSpaces(StripControlChars(line)), kRealmNameMax);
    // The second test catches a line of blanks or control characters, which isn't empty as typed
    // but leaves no name.
    if (Cancelled(line) || name.empty()) {
        GoToState(node, kStateDoors);
        return;
    }
    RealmPlayerRow row;
    // A realm founded meanwhile on another node of the same member is kept, not replaced.
    if (node.userId == 0 || LoadRealm(node.userId, row)) {
        GoToState(node, kStateKingdoms);
        return;
    }
    // The realm column ignores case, so "avalon" is refused when "Avalon" exists. The table itself
    // has no unique rule for names; this query is what keeps them apart.
    if (QueryInt("SELECT COUNT(*) FROM realm_players WHERE realm = :r", {{":r", name}}) > 0) {
        PrintLine(node, "|12There's a realm called that already.");
        AskRealmQuestion(node, "name", "|07What is your realm called? |15", kRealmNameMax);
        return;
    }
    row = NewRealm(node.userId, node.handle, name);
    // NewRealm has set today's date already, so this changes nothing unless midnight passed in
    // between.
    StartRealmDay(row);
    SaveRealm(row);
    AddRealmNews(node.handle + " was crowned in " + name + ".");
    ShowKingdomsStatus(node);
}

void PassMonths(Node& node, RealmPlayerRow& r, int64_t asked) {
    // Asking for 10 months with 4 left runs 4. Zero or less runs none, and the row is saved
    // unchanged.
    const int64_t n = std::min(asked, r.turns);
    // All but the last month run quiet, so a long stretch ends in one report. A single month is
    // also the last and reports.
    for (int64_t i = 1; i <= n; ++i) RunRealmMonth(node, r, i < n);
    if (n > 1) PrintLine(node, "|08(" + N(n) + " months passed)");
    SaveRealm(r);
    PressAKey(node, kStateKingdomsStatus);
}

struct BuildingKind {
    char letter;
    int64_t price;
    // A pointer to the member that counts this kind, so one piece of code can raise any of the
    // four.
    int64_t RealmPlayerRow::*count;
};
constexpr BuildingKind kBuildings[] = {{'F', 250, &RealmPlayerRow::farms},
                                       {'M', 400, &RealmPlayerRow::markets},
                                       {'B', 300, &RealmPlayerRow::barracks},
                                       {'T', 500, &RealmPlayerRow::towers}};

// The answer must not be empty, which the caller has made sure of: the first character is read
// without a check. "F10" is ten farms for 2500 gold.
void Build(Node& node, RealmPlayerRow& r, const std::string& answer) {
    const char letter = UpperAscii(answer.substr(0, 1))[0];
    const BuildingKind* kind = nullptr;
    for (const BuildingKind& k : kBuildings)
        if (k.letter == letter) kind = &k;
    if (kind == nullptr) {
        PrintLine(node, "|12F, M, B or T, then how many.");
        PressAKey(node, kStateKingdomsStatus);
        return;
    }
    // A letter alone, or one followed by 0, builds one.
    const int64_t count = std::max<int64_t>(TypedNumber(answer.substr(1)), 1);
    const int64_t freeLand = r.land - RealmBuildings(r);
    const int64_t cost = kind->price * count;
    if (freeLand < count) {
        PrintLine(node, "|12There's only room for " + N(freeLand) + " more buildings.");
    } else if (r.gold < cost) {
        PrintLine(node, "|12That would cost " + N(cost) + " gold.");
    } else {
        r.gold -= cost;
        r.*(kind->count) += count;
        PrintLine(node, "|10Built.|07 That was |14" + N(cost) + "|07 gold.");
        SaveRealm(r);
    }
    PressAKey(node, kStateKingdomsStatus);
}

void Recruit(Node& node, RealmPlayerRow& r, int64_t n) {
    if (n < 1) {
        ShowKingdomsStatus(node);
        return;
    }
    // The order of the tests decides which refusal is shown: room first, then gold, then peasants.
    // At most half the peasants can go, rounded down, so 801 can spare 400.
    if (r.soldiers + n > BarracksRoom(r)) {
        PrintLine(node,
                  "|12The barracks have room for " + N(BarracksRoom(r) - r.soldiers) + " more.");
    } else if (r.gold < n * 15) {
        PrintLine(node, "|12That would cost " + N(n * 15) + " gold.");
    } else if (r.peasants / 2 < n) {
        PrintLine(node, "|12The fields can't spare that many.");
    } else {
        // The three figures move together: 10 recruits cost 150 gold and leave 10 peasants fewer
        // and 10 soldiers more.
        r.gold -= n * 15;
        r.soldiers += n;
        r.peasants -= n;
        PrintLine(node, "|10" + N(n) + " peasants take up arms.");
        SaveRealm(r);
    }
    PressAKey(node, kStateKingdomsStatus);
}

void SetTax(Node& node, RealmPlayerRow& r, const std::string& answer, int64_t n) {
    // Zero is accepted by its text and not by its number, so an answer that merely comes out as 0
    // can't wipe out the tax rate.
    if ((n >= 1 && n <= 50) || answer == "0") {
        r.tax = n;
        SaveRealm(r);
        ShowKingdomsStatus(node);
        return;
    }
    PrintLine(node, "|12From 0 to 50.");
    PressAKey(node, kStateKingdomsStatus);
}

void Attack(Node& node, RealmPlayerRow& r, const std::string& answer) {
    // The battle and the attacker's save are one write: neither side gains without the other.
    SqlSavepoint unit("realm_battle");
    // Saves the defender itself, so the savepoint must be open before this call and committed
    // after the attacker's save.
    AttackRealm(node, r, answer);
    SaveRealm(r);
    unit.Commit();
    PressAKey(node, kStateKingdomsStatus);
}
}  // namespace

void HandleKingdomsPromptInput(Node& node, const std::string& line) {
    const std::string question = Var(node, "rlAsk");
    if (question == "name") {
        FoundRealm(node, line);
        return;
    }
    RealmPlayerRow r;
    // The realm may be gone since the question was asked; without a row there is nothing to rule.
    if (node.userId == 0 || !LoadRealm(node.userId, r)) {
        GoToState(node, kStateKingdoms);
        return;
    }
    // Before the answer is used, so months asked for after midnight come out of the new day's 30.
    StartRealmDay(r);
    const std::string answer = TrimSpaces(line);
    if (Cancelled(answer)) {
        ShowKingdomsStatus(node);
        return;
    }
    // Building gets the text instead, because a letter stands before its number.
    const int64_t number = TypedNumber(answer);
    if (question == "months") {
        PassMonths(node, r, number);
    } else if (question == "build") {
        Build(node, r, answer);
    } else if (question == "recruit") {
        Recruit(node, r, number);
    } else if (question == "tax") {
        SetTax(node, r, answer, number);
    } else if (question == "attack") {
        Attack(node, r, answer);
    } else {
        ShowKingdomsStatus(node);
    }
}

// Zuravirad's movement: the lanes, a warp past sector fighters and raiders with the notices
// other traders see, the fight rule every battle uses, and plotted courses.
#include <algorithm>
#include <array>
#include <deque>

#include "core/random.h"
#include "core/settings.h"
#include "core/text.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_rules.h"
#include "games/zuravirad/zuravirad_screens.h"
#include "messages/notices.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// A warp is checked for turns and a lane, pays its turn, then has to get past the sector's
// fighters and after them a raider before the trader's position changes. The losses build up in
// one trader row held in memory, which is saved by whichever step ends the move. StarFight and
// TakeHits are also the battle rules for attacks between traders. Courses are found by a
// breadth-first search over the stored lanes and followed one ordinary warp at a time.
constexpr int64_t kMostFightSteps = 10000;
constexpr int64_t kMostPathSteps = 200;

std::string N(int64_t n) {
    return std::to_string(n);
}

// Sector fighters of another trader in the way: waved through, driven back (false) or broken.
bool PassSectorFighters(Node& node, StarPlayerRow& t, StarSectorRow& s) {
    const int64_t f = s.fighters;
    if (f <= 0 || s.fowner == t.user) return true;
    const std::string owner = HandleByUserId(s.fowner);
    if (SameCorporation(s.fowner, t.user)) {
        PrintLine(node, "|10Your corporation's fighters in " + N(s.id) + " wave you through.");
        return true;
    }
    const int64_t strength = t.fighters + t.shields;
    // A tie goes to the defenders. With 80 fighters and 20 shields against 150, the strength is
    // 100 and the hits 50: the shields take 20, 30 fighters are lost, and the sector loses half of
    // that, going down to 135.
    if (f >= strength) {
        const int64_t lost = TakeHits(t, strength / 2);
        s.fighters = std::max<int64_t>(0, f - lost / 2);
        SaveSector(s);
        PrintLine(node, "|12" + N(f) + " fighters of " + owner + " drive you back! |07You lose " +
                            N(lost) + " fighters.");
        // Being driven back ends the move, so the spent turn and the losses are saved here;
        // MoveTrader returns without saving.
        SaveTrader(t);
        return false;
    }
    // The hits are 60 to 100 percent of the defenders, multiplied before dividing to keep the
    // fraction: 50 fighters at 70 percent give 35. That is never more than f, which is below the
    // trader's strength, so something always survives. The trader's row is left for a later step
    // to save.
    const int64_t lost = TakeHits(t, f * (Random(0, 40) + 60) / 100);
    PrintLine(node, "|12" + N(f) + " fighters of " + owner +
                        " attack! |07You destroy them all, losing " + N(lost) + ".");
    AddStarNews(t.name + " broke through " + owner + "'s fighters in sector " + N(s.id) + ".");
    s.fighters = 0;
    s.fowner = 0;
    SaveSector(s);
    return true;
}

// The raider of the sector, when one lurks there: false when it beat the trader back.
bool PassRaider(Node& node, StarPlayerRow& t, int64_t sector) {
    // LIMIT 1 means one fight per warp, even when several raiders share the sector.
    const auto raider = QueryRow(
        "SELECT id, fighters, name FROM star_raiders WHERE sector = :s LIMIT 1", {{":s", sector}});
    if (!raider) return true;
    const int64_t id = raider->Int(0);
    // Kept apart from r, which the fight wears down, because the bounty is paid on the starting
    // strength: 100 fighters bring 4000 credits.
    const int64_t before = raider->Int(1);
    const std::string name = raider->Text(2);
    int64_t r = before;
    PrintLine(node, "|12The raider " + name + " attacks with " + N(r) + " fighters!");
    int64_t strength = t.fighters + t.shields;
    StarFight(strength, r);
    // The fight ran on shields and fighters added together; the drop in that total is now charged
    // to the row, shields first.
    TakeHits(t, t.fighters + t.shields - strength);
    if (r > 0) {
        ExecSql("UPDATE star_raiders SET fighters = :f WHERE id = :id", {{":f", r}, {":id", id}});
        PrintLine(node, "|12" + name + " beats you back, with " + N(r) +
                            " fighters left, and takes half your cargo.");
        // Halves round down, so 7 units become 3. The trader stays in the old sector, because
        // t.sector hasn't been changed yet.
        t.ore /= 2;
        t.org /= 2;
        t.equ /= 2;
        t.colonists /= 2;
        AddStarNews(name + " beat off " + t.name + " in sector " + N(sector) + ".");
        SaveTrader(t);
        return false;
    }
    const int64_t bounty = 40 * before;
    t.credits += bounty;
    t.kills += 1;
    PrintLine(node, "|10" + name + " is destroyed! |07The Federation pays a bounty of |14" +
                        N(bounty) + "|07 credits.");
    AddStarNews(t.name + " destroyed the raider " + name + " in sector " + N(sector) +
                " and took a bounty of " + N(bounty) + ".");
    // The beaten raider's row is used again with a new sector and 60 to 180 fighters, so the
    // number of raiders stays the same.
    const int64_t reborn = RandomRaiderSector();
    const int64_t fighters = Random(0, 120) + 60;
    ExecSql("UPDATE star_raiders SET sector = :s, fighters = :f WHERE id = :id",
            {{":s", reborn}, {":f", fighters}, {":id", id}});
    return true;
}
}  // namespace

bool HasLane(int64_t from, int64_t to) {
    const std::string warps =
        QueryText("SELECT warps FROM star_sectors WHERE id = :id", {{":id", from}});
    // Commas around both texts make whole numbers match: looking for 2 in "12,40" searches
    // ",12,40," for ",2," and finds nothing. This relies on lanes being stored without spaces.
    return ("," + warps + ",").find("," + N(to) + ",") != std::string::npos;
}

void StarFight(int64_t& a, int64_t& d) {
    for (int64_t step = 0; step < kMostFightSteps && a > 0 && d > 0; ++step) {
        // Each step costs one side one unit: 48 draws in 100 hit a and 52 hit d, a slight edge for
        // a, which both trader attacks and raider fights give to the trader who started the move.
        if (Random(0, 99) > 51) {
            --a;
        } else {
            --d;
        }
    }
}

// Shields absorb first and the result counts fighters alone: 35 hits on 20 shields and 50 fighters
// return 15. Hits beyond both are dropped, so neither goes below zero. The change is in memory;
// saving is up to the caller.
int64_t TakeHits(StarPlayerRow& t, int64_t hits) {
    if (hits <= 0) return 0;
    const int64_t shielded = std::min(t.shields, hits);
    t.shields -= shielded;
    const int64_t lost = std::min(t.fighters, hits - shielded);
    t.fighters -= lost;
    return lost;
}

bool MoveTrader(Node& node, StarPlayerRow& t, int64_t a) {
    if (t.turns <= 0) {
        PrintLine(node, "|12No turns left today. Come back tomorrow.");
        return false;
    }
    if (!HasLane(t.sector, a)) {
        PrintLine(node, "|12There's no lane from " + N(t.sector) + " to " + N(a) + ".");
        return false;
    }
    StarSectorRow s;
    LoadSector(a, s);
    // The turn is spent once the lane is known to exist, and it stays spent if the trader is then
    // driven back.
    t.turns -= 1;
    if (!PassSectorFighters(node, t, s)) return false;
    if (!PassRaider(node, t, a)) return false;
    const int64_t old = t.sector;
    NotifySector(old, "|11** " + t.name + " warps out to sector " + N(a) + " **", t.user);
    t.prev = old;
    t.sector = a;
    SaveTrader(t);
    NotifySector(a, "|11** " + t.name + " warps in from sector " + N(old) + " **", t.user);
    // NotifySector finds who is present by this variable, not by the database, so it must follow
    // each completed warp.
    node.vars["stSector"] = N(a);
    return true;
}

void NotifySector(int64_t sector, const std::string& text, int64_t exceptUser) {
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        Node& other = Nodes[i];
        if (!other.inUse || other.userId == exceptUser) continue;
        if (other.state != kStateZuravirad && other.state != kStateZuraviradPrompt) continue;
        if (VarInt(other, "stSector") != sector) continue;
        NotifyNode(other, text);
    }
}

std::string PlotCourse(int64_t from, int64_t to) {
    std::array<std::vector<int64_t>, kSectorCount + 1> lanes;
    for (const SqlRow& row : QueryRows("SELECT id, warps FROM star_sectors")) {
        const int64_t id = row.Int(0);
        if (id >= 1 && id <= kSectorCount) lanes[id] = ParseLanes(row.Text(1));
    }
    if (from < 1 || from > kSectorCount || to < 1 || to > kSectorCount) return "";
    // A parent of 0 marks a sector as not yet reached, so the start is made its own parent to keep
    // the search from entering it again.
    std::array<int64_t, kSectorCount + 1> parent{};
    parent[from] = from;
    std::deque<int64_t> queue{from};
    // Sectors are taken in order of distance, so the first route to reach one has the fewest
    // warps.
    while (!queue.empty()) {
        const int64_t c = queue.front();
        queue.pop_front();
        if (c == to) break;
        for (int64_t n : lanes[c]) {
            if (n < 1 || n > kSectorCount || parent[n] != 0) continue;
            parent[n] = c;
            queue.push_back(n);
        }
    }
    if (parent[to] == 0) return "";
    std::vector<int64_t> path{to};
    // The parents lead backwards, so the path is gathered from the end and reversed below: with
    // parents 9 to 5 and 5 to 3, it holds 9, 5, 3 and gives "3,5,9".
    for (int64_t at = to, steps = 0; at != from && steps < kMostPathSteps; ++steps) {
        at = parent[at];
        path.push_back(at);
    }
    std::string text;
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        text += (text.empty() ? "" : ",") + N(*it);
    return text;
}

void FollowCourse(Node& node, const std::string& path) {
    StarPlayerRow t;
    if (LoadTrader(node.userId, t)) {
        const std::vector<int64_t> steps = ParseLanes(path);
        // The first number is the sector the course starts from, so the warps begin at index 1.
        // The first one refused or beaten back ends the journey, with the trader left where the
        // last good warp led.
        for (size_t i = 1; i < steps.size(); ++i) {
            PrintLine(node, "|08Warping to " + N(steps[i]) + "...");
            if (!MoveTrader(node, t, steps[i])) break;
        }
    }
    PressAKey(node, kStateZuraviradSector);
}

// The making of a Zuravirad galaxy (lanes, ports, planets, stocks) and the raiders' life.
#include <algorithm>
#include <array>
#include <vector>

#include "core/database.h"
#include "core/log.h"
#include "core/random.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_rules.h"

namespace {
// A galaxy starts as a random chain through all the sectors, gets extra lanes near sector 1 and
// short side lanes, and is then stored with its ports, planets and stocks in place of the old one.
// MakeGalaxy empties the raiders' table without refilling it; UpdateRaiders tops it up, then moves
// and strengthens each raider along the stored lanes. Lanes run both ways, and sector numbers
// serve directly as indexes, with slot 0 unused.
constexpr int64_t kMostLanes = 5;
constexpr int64_t kSideLaneSpan = 8;

bool Linked(const LaneLists& lanes, int64_t a, int64_t b) {
    return std::find(lanes[a].begin(), lanes[a].end(), b) != lanes[a].end();
}

// Lanes are stored at both ends. Nothing here stops a duplicate or a lane from a sector to itself,
// so callers must rule those out first.
void Link(LaneLists& lanes, int64_t a, int64_t b) {
    lanes[a].push_back(b);
    lanes[b].push_back(a);
}

// A port class, three of B and S; one that buys everything survives one draw in four.
std::string DrawPortClass() {
    for (;;) {
        std::string port;
        for (int g = 0; g < 3; ++g) port += Random(0, 1) == 0 ? 'B' : 'S';
        if (port != "BBB" || Random(0, 3) == 0) return port;
    }
}

std::string LaneText(const std::vector<int64_t>& lanes) {
    std::string text;
    for (int64_t n : lanes) {
        if (!text.empty()) text += ',';
        text += std::to_string(n);
    }
    return text;
}
}  // namespace

LaneLists DrawGalaxyLanes(std::vector<std::pair<int64_t, int64_t>>* sideLanes) {
    LaneLists lanes(kSectorCount + 1);
    std::array<int64_t, kSectorCount + 1> order{};
    for (int64_t i = 1; i <= kSectorCount; ++i) order[i] = i;
    // A shuffle of positions 2 and up: position i swaps with one from 2 to i. Position 1 is never
    // touched, so the chain begins at sector 1.
    for (int64_t i = kSectorCount; i >= 3; --i) std::swap(order[i], order[Random(0, i - 2) + 2]);
    // This chain is what makes every sector reachable from every other; the lanes added later just
    // shorten the way.
    for (int64_t i = 1; i < kSectorCount; ++i) Link(lanes, order[i], order[i + 1]);
    // Sector 1 ends up joined to 2, 3, 4 and 5. It has four lanes if its chain neighbour is one of
    // them and five otherwise, so this step stays within kMostLanes without testing it.
    for (int64_t i = 2; i <= 5; ++i)
        if (!Linked(lanes, 1, i)) Link(lanes, 1, i);
    for (int64_t i = 1; i <= kSectorCount; ++i) {
        const int64_t attempts = Random(0, 2);
        for (int64_t k = 0; k < attempts; ++k) {
            // The partner lies at most 8 numbers away: for sector 3 the draw gives -5 to 11. A
            // draw that is out of range, full or already linked is dropped, not repeated, so some
            // sectors gain no side lane.
            const int64_t j = i + Random(0, 2 * kSideLaneSpan) - kSideLaneSpan;
            if (j < 1 || j > kSectorCount || j == i) continue;
            if (static_cast<int64_t>(lanes[i].size()) >= kMostLanes) continue;
            if (static_cast<int64_t>(lanes[j].size()) >= kMostLanes) continue;
            if (Linked(lanes, i, j)) continue;
            Link(lanes, i, j);
            if (sideLanes) sideLanes->emplace_back(i, j);
        }
    }
    return lanes;
}

int64_t RandomRaiderSector() {
    return Random(kFederationLast + 1, kSectorCount);
}

void MakeGalaxy() {
    const LaneLists lanes = DrawGalaxyLanes(nullptr);
    int64_t planets = 0;
    {
        // The wipe and the new rows as one unit: a failed commit leaves the old galaxy whole.
        SqlSavepoint unit("galaxy");
        if (!unit.Begun()) {
            LogLine("zuravirad: the new galaxy could not be stored");
            return;
        }
        // Table names can't be bound as parameters, hence the joined text. star_fame isn't among
        // them, so the Hall of Fame outlives the galaxy.
        for (const char* table :
             {"star_sectors", "star_players", "star_news", "star_corps", "star_raiders"})
            ExecSql(std::string("DELETE FROM ") + table);
        for (int64_t i = 1; i <= kSectorCount; ++i) {
            std::string port;
            if (i > 1 && Random(0, 99) < 55) port = DrawPortClass();
            std::string planet;
            // The running count both picks the name, starting from 0, and stops new planets once
            // kMostPlanets have been placed.
            if (i > kFederationLast && Random(0, 99) < 13 && planets < kMostPlanets)
                planet = PlanetName(planets++);
            // These are the ceilings: 1000 to 5000 for the first two goods, 800 to 3800 for the
            // third. Stocks start at half, rounded down, so 1501 gives 750.
            const int64_t m1 = Random(0, 4000) + 1000;
            const int64_t m2 = Random(0, 4000) + 1000;
            const int64_t m3 = Random(0, 3000) + 800;
            // A failed row leaves that sector missing; the others are still written.
            ExecSql(
                "INSERT INTO star_sectors(id, warps, port, ore, org, equ, maxore, maxorg, maxequ, "
                "planet) VALUES(:id, :w, :p, :m1 / 2, :m2 / 2, :m3 / 2, :m1, :m2, :m3, :pl)",
                {{":id", i},
                 {":w", LaneText(lanes[i])},
                 {":p", port},
                 {":m1", m1},
                 {":m2", m2},
                 {":m3", m3},
                 {":pl", planet}});
        }
        if (!unit.Commit()) {
            LogLine("zuravirad: the new galaxy could not be stored");
            return;
        }
    }
    // The news table was emptied inside the savepoint, so the opening item has to be written after
    // it.
    SetStat("star_day", ZuraviradToday());
    AddStarNews("The galaxy opens for trade. Federation space is sectors 1-" +
                std::to_string(kFederationLast) + ".");
    LogLine("zuravirad: a new galaxy of " + std::to_string(kSectorCount) + " sectors");
}

void UpdateRaiders() {
    // One unit for the day's few writes; a failed statement is logged and the rest go on.
    SqlSavepoint unit("raiders");
    if (!unit.Begun()) return;
    const int64_t have = QueryInt("SELECT COUNT(*) FROM star_raiders");
    // Newcomers are inserted before the loop below, so they also move and grow in this same pass.
    for (int64_t r = have + 1; r <= kRaiderCount; ++r) {
        const int64_t sector = RandomRaiderSector();
        const int64_t fighters = Random(0, 120) + 60;
        ExecSql("INSERT INTO star_raiders(name, sector, fighters) VALUES(:n, :s, :f)",
                {{":n", RaiderName(r)}, {":s", sector}, {":f", fighters}});
    }
    for (const SqlRow& raider : QueryRows("SELECT id, sector FROM star_raiders")) {
        // A second step follows with a chance of 3 in 4, a third then with 2 in 4 and a fourth
        // with 1 in 4; a fifth can't happen, as the draw plus 1 is at most 4.
        int64_t sector = raider.Int(1);
        // Step 1 always; each further one while the step number is at most a fresh draw + 1.
        for (int64_t step = 1; step <= Random(0, 3) + 1; ++step) {
            const std::vector<int64_t> lanes = SectorLanes(sector);
            if (lanes.empty()) break;
            const int64_t next = lanes[Random(0, static_cast<int64_t>(lanes.size()) - 1)];
            // A step into Federation space is used up without moving, so a raider can stay where
            // it was.
            if (next > kFederationLast) sector = next;
        }
        // The remainder is taken before abs because SQLite's abs fails on the lowest 64-bit
        // integer, which random() can return. The gain is 25 to 64, so 100 fighters become 125 to
        // 164 unless the limit cuts it.
        ExecSql(
            "UPDATE star_raiders SET sector = :s, fighters = MIN(:most, fighters + 25 + "
            "abs(random() % 40)) WHERE id = :id",
            {{":s", sector}, {":most", kRaiderMostFighters}, {":id", raider.Int(0)}});
    }
    unit.Commit();
}

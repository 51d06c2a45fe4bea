// The realms' rows of kingdoms.h: the two tables, loading and saving a realm, its game day,
// the figures derived from it and the chronicle's lines.
#include "games/kingdoms/kingdoms.h"

#include <algorithm>

#include "core/database.h"
#include "core/log.h"
#include "platform/clock.h"

// Keeps realms in the database and works out the figures that follow from a row. A realm is read
// with LoadRealm into a RealmPlayerRow, brought up to today with StartRealmDay, changed in memory
// and written back whole by SaveRealm. The functions that change a row don't save it, so that is
// left to the caller. The tables made here must exist before the rest is used.
void CreateRealmTables() {
    ExecSql(
        "CREATE TABLE IF NOT EXISTS realm_players(user INTEGER PRIMARY KEY, name TEXT, "
        "realm TEXT COLLATE NOCASE, day TEXT, turns INTEGER, land INTEGER, peasants INTEGER, "
        "food INTEGER, gold INTEGER, soldiers INTEGER, farms INTEGER, markets INTEGER, "
        "barracks INTEGER, towers INTEGER, tax INTEGER, attacks INTEGER, played INTEGER, "
        "wins INTEGER, losses INTEGER)");
    // An attack finds its target by realm or ruler, without regard to case, on a board of
    // thousands of realms.
    ExecSql("CREATE INDEX IF NOT EXISTS realm_players_realm ON realm_players(realm)");
    // The name column has no collation of its own, unlike realm, so the index has to state NOCASE
    // to serve a search without regard to case.
    ExecSql("CREATE INDEX IF NOT EXISTS realm_players_name ON realm_players(name COLLATE NOCASE)");
    ExecSql("CREATE TABLE IF NOT EXISTS realm_news(id INTEGER PRIMARY KEY, at INTEGER, text TEXT)");
}

// Reads by column name, so the order of the columns doesn't matter, but each one must be in the
// query's result.
RealmPlayerRow RealmFromRow(const SqlRow& row) {
    RealmPlayerRow out;
    out.user = row.Int("user");
    out.name = row.Text("name");
    out.realm = row.Text("realm");
    out.day = row.Text("day");
    out.turns = row.Int("turns");
    out.land = row.Int("land");
    out.peasants = row.Int("peasants");
    out.food = row.Int("food");
    out.gold = row.Int("gold");
    out.soldiers = row.Int("soldiers");
    out.farms = row.Int("farms");
    out.markets = row.Int("markets");
    out.barracks = row.Int("barracks");
    out.towers = row.Int("towers");
    out.tax = row.Int("tax");
    out.attacks = row.Int("attacks");
    out.played = row.Int("played");
    out.wins = row.Int("wins");
    out.losses = row.Int("losses");
    return out;
}

// When there is no row, out is left as it was.
bool LoadRealm(int64_t userId, RealmPlayerRow& out) {
    const auto row = QueryRow("SELECT * FROM realm_players WHERE user = :u", {{":u", userId}});
    if (!row) return false;
    out = RealmFromRow(*row);
    return true;
}

// Replaces the member's whole row, since user is the primary key. A copy loaded earlier would undo
// whatever was saved in between, so load, change and save belong together.
bool SaveRealm(const RealmPlayerRow& r) {
    return ExecSql(
        "INSERT OR REPLACE INTO realm_players(user, name, realm, day, turns, land, peasants, "
        "food, gold, soldiers, farms, markets, barracks, towers, tax, attacks, played, wins, "
        "losses) VALUES(:u, :n, :r, :d, :t, :l, :p, :f, :g, :s, :fa, :ma, :ba, :to, :tx, :at, "
        ":pl, :w, :lo)",
        {{":u", r.user},
         {":n", r.name},
         {":r", r.realm},
         {":d", r.day},
         {":t", r.turns},
         {":l", r.land},
         {":p", r.peasants},
         {":f", r.food},
         {":g", r.gold},
         {":s", r.soldiers},
         {":fa", r.farms},
         {":ma", r.markets},
         {":ba", r.barracks},
         {":to", r.towers},
         {":tx", r.tax},
         {":at", r.attacks},
         {":pl", r.played},
         {":w", r.wins},
         {":lo", r.losses}});
}

std::string RealmToday() {
    return LogDateText(NowSeconds());
}

void StartRealmDay(RealmPlayerRow& row) {
    const std::string today = RealmToday();
    // Tests for a different date, not a later one. A realm with 12 months left yesterday has 30
    // today, not 42.
    if (row.day == today) return;
    row.day = today;
    row.turns = kRealmMonthsADay;
    row.attacks = kRealmAttacksADay;
}

// Starts with 29 buildings on 100 acres, so 71 acres are free, and with barracks room for 220
// soldiers, so 120 more can be recruited. The months played stay 0, which puts the realm under
// protection.
RealmPlayerRow NewRealm(int64_t userId, const std::string& handle, const std::string& realm) {
    RealmPlayerRow r;
    r.user = userId;
    r.name = handle;
    r.realm = realm;
    r.day = RealmToday();
    r.turns = kRealmMonthsADay;
    r.land = 100;
    r.peasants = 800;
    r.food = 3000;
    r.gold = 1500;
    r.soldiers = 100;
    r.farms = 20;
    r.markets = 5;
    r.barracks = 2;
    r.towers = 2;
    r.tax = 20;
    r.attacks = kRealmAttacksADay;
    return r;
}

int64_t RealmBuildings(const RealmPlayerRow& row) {
    return row.farms + row.markets + row.barracks + row.towers;
}

int64_t BarracksRoom(const RealmPlayerRow& row) {
    return row.barracks * 60 + 100;
}

// The divisions drop the remainder: 19 gold add nothing. A new realm is worth 4000 + 3480 + 800 +
// 800 + 75 + 60 = 9215. ShowRealmList sorts by the same sum in SQL, so change both together.
int64_t RealmWorth(const RealmPlayerRow& row) {
    return row.land * 40 + RealmBuildings(row) * 120 + row.soldiers * 8 + row.peasants +
           row.gold / 20 + row.food / 50;
}

// Ends with the fortieth month: 39 played is protected, 40 is not.
bool RealmProtected(const RealmPlayerRow& row) {
    return row.played < kRealmProtectedMonths;
}

void TearDownExtraBuildings(RealmPlayerRow& row) {
    // Each building stands on one acre. With 20 farms, 5 markets, 2 barracks and 2 towers on 5
    // acres, 24 must go: all the farms and 4 markets.
    int64_t extra = RealmBuildings(row) - row.land;
    for (int64_t* kind : {&row.farms, &row.markets, &row.barracks, &row.towers}) {
        if (extra <= 0) break;
        const int64_t gone = std::min(*kind, extra);
        if (gone <= 0) continue;
        *kind -= gone;
        extra -= gone;
    }
}

void AddRealmNews(const std::string& text) {
    if (!ExecSql("INSERT INTO realm_news(at, text) VALUES(:now, :t)",
                 {{":now", NowSeconds()}, {":t", text}}))
        return;
    // Ids grow by one, so with 500 as the newest, those below 300 go and 300 to 500 stay, which is
    // 201 lines.
    ExecSql("DELETE FROM realm_news WHERE id < (SELECT MAX(id) - 200 FROM realm_news)");
}

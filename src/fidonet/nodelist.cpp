// Looking up systems in table nodelist.
#include "fidonet/nodelist.h"

#include "core/database.h"
#include "core/text.h"

namespace {

// Answers questions about systems from table nodelist: a search by typed text, the row count and
// one node's BinkP host. Each entry point first makes sure the table exists, so a database that
// never had a nodelist imported gives empty results. Single nodes are found by a text key made
// from the address without its point.
constexpr int64_t kBinkpPort = 24554;

// The row's key: the address without its point.
std::string NodeKey(FidoAddress a) {
    // The address is a copy, so the caller keeps its point. 2:5/7.3 is looked up as 2:5/7.
    a.point = 0;
    return FormatFidoAddress(a);
}

NodelistRow RowFrom(const SqlRow& r) {
    NodelistRow row;
    row.addr = r.Text("addr");
    row.zone = r.Int("zone");
    row.net = r.Int("net");
    row.node = r.Int("node");
    row.kind = r.Text("kind");
    row.name = r.Text("name");
    row.location = r.Text("location");
    row.sysop = r.Text("sysop");
    row.flags = r.Text("flags");
    row.host = r.Text("host");
    return row;
}

// The blank at the end is needed because the WHERE clause is appended directly.
constexpr const char* kColumns =
    "SELECT addr, zone, net, node, kind, name, location, sysop, flags, host FROM nodelist ";

}  // namespace

bool CreateNodelistTable() {
    return ExecSql(
        "CREATE TABLE IF NOT EXISTS nodelist (addr TEXT PRIMARY KEY, zone INTEGER, net "
        "INTEGER, node INTEGER, kind TEXT, name TEXT, location TEXT, sysop TEXT, flags TEXT, "
        "host TEXT)");
}

int64_t SearchNodelist(const std::string& text, std::vector<NodelistRow>& hits, int64_t limit) {
    // Emptied before the early return, so old hits never remain after an empty search.
    hits.clear();
    const std::string t = TrimSpaces(text);
    if (t.empty() || !CreateNodelistTable()) return 0;
    std::vector<SqlRow> rows;
    FidoAddress address;
    const size_t colon = t.find(':');
    // The form with a final slash names a whole net and is tried before the full address.
    if (t.back() == '/' && colon != std::string::npos) {
        const size_t slash = t.find('/', colon + 1);
        const int64_t zone = FidoNumber(std::string_view(t).substr(0, colon));
        // In "2:280/" the colon is at 1 and the slash at 5, so three characters, "280", are the
        // net.
        const int64_t net = FidoNumber(std::string_view(t).substr(colon + 1, slash - colon - 1));
        rows = QueryRows(
            std::string(kColumns) + "WHERE zone = :z AND net = :n ORDER BY node LIMIT :lim",
            {{":z", zone}, {":n", net}, {":lim", limit}});
    } else if (ParseFidoAddress(t, address)) {
        rows = QueryRows(std::string(kColumns) + "WHERE addr = :a", {{":a", NodeKey(address)}});
    } else {
        // The text is bound as a value and the pattern is built in SQL, so quote marks in it stay
        // part of the search.
        rows = QueryRows(std::string(kColumns) +
                             "WHERE sysop LIKE '%' || :t || '%' OR name LIKE '%' || :t || '%' "
                             "OR location LIKE '%' || :t || '%' ORDER BY zone, net, node "
                             "LIMIT :lim",
                         {{":t", t}, {":lim", limit}});
    }
    for (const SqlRow& r : rows) hits.push_back(RowFrom(r));
    return static_cast<int64_t>(hits.size());
}

int64_t NodelistCount() {
    if (!CreateNodelistTable()) return 0;
    return QueryInt("SELECT COUNT(*) FROM nodelist");
}

std::string NodeBinkpHost(const FidoAddress& address, int64_t& port) {
    // Set before anything can return, so the caller has a port even when no host is found.
    port = kBinkpPort;
    if (!CreateNodelistTable()) return "";
    std::string host =
        QueryText("SELECT host FROM nodelist WHERE addr = :a", {{":a", NodeKey(address)}});
    const size_t colon = host.find(':');
    // Exactly one colon separates host and port. With two or more, as in an IPv6 address, the
    // value stays whole and the port keeps its default.
    if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
        port = FidoNumber(std::string_view(host).substr(colon + 1));
        host.resize(colon);
    }
    return host;
}

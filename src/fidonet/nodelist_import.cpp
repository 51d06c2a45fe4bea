// Importing an FTS-5000 nodelist file into table nodelist, and the BinkP host its flags give.
#include <string>
#include <vector>

#include "core/database.h"
#include "core/text.h"
#include "fidonet/fido_log.h"
#include "fidonet/nodelist.h"
#include "fidonet/packet.h"
#include "platform/files.h"

namespace {

// Replaces the rows of table nodelist with those of the picked file, unless its signature shows it
// was imported before. Lines are read in file order, because zone and net carry over from a
// heading line to the node lines below it. Each line's flags are reduced to one host text, which
// NodeBinkpHost later splits again. Deleting the old rows and adding the new ones share one
// savepoint, and the signature is stored only after its commit.
constexpr int64_t kBinkpPort = 24554;

// Nodelist fields write blanks as underscores; this turns them back for display and searching.
std::string Underscores(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

// A field of 8-bit nodelist text as UTF-8 (CP437, which keeps ASCII).
std::string Field(const std::vector<std::string>& fields, size_t i) {
    if (i >= fields.size()) return "";
    const std::string& f = fields[i];
    return DecodeFidoBytes(reinterpret_cast<const uint8_t*>(f.data()), int64_t(f.size()), false);
}

bool AllDigits(const std::string& s) {
    // Empty text has no digits to fail the loop, so it needs its own answer.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// IBN says the node answers BinkP and may carry a port, a host or both; INA gives only a host.
// "IBN:24555,INA:host" yields host with port 24555, and INA without IBN yields nothing.
std::string NodelistBinkpHost(const std::string& flags, int64_t& port) {
    port = kBinkpPort;
    bool sawIbn = false;
    std::string ibnHost, inaHost;
    for (const std::string& raw : SplitAt(flags, ',')) {
        const std::string flag = TrimSpaces(raw);
        if (UpperAscii(flag.substr(0, 3)) == "IBN") {
            sawIbn = true;
            // Four characters are "IBN" and its colon. A bare "IBN" or "IBN:" leaves the value
            // empty but still counts as seen.
            const std::string value = flag.size() > 4 ? flag.substr(4) : "";
            if (value.empty()) continue;
            // A value of digits alone is a port, so the host must come from another flag.
            if (AllDigits(value)) {
                port = LeadingInteger(value);
                continue;
            }
            const size_t colon = value.find(':');
            ibnHost = value.substr(0, colon);
            if (colon != std::string::npos) {
                // The port ends at a second colon if there is one: "host:24555:x" gives 24555.
                // Without one the length is huge and substr stops at the end.
                const std::string p =
                    value.substr(colon + 1, value.find(':', colon + 1) - colon - 1);
                if (!p.empty()) port = LeadingInteger(p);
            }
        } else if (UpperAscii(flag.substr(0, 4)) == "INA:") {
            inaHost = flag.substr(4);
        }
    }
    if (!sawIbn) return "";
    // A host in IBN goes before the INA one, whichever flag came first.
    return ibnHost.empty() ? inaHost : ibnHost;
}

std::string PickNodelistFile() {
    const std::string& setting = FidoSettings.nodelist;
    if (setting.empty()) return "";
    const size_t sep = setting.find_last_of("/\\");
    // The folder keeps its separator, so a found name can be appended directly: "lists/NODELIST.*"
    // splits into "lists/" and "NODELIST.*".
    const std::string folder = sep == std::string::npos ? "" : setting.substr(0, sep + 1);
    const std::string pattern = sep == std::string::npos ? setting : setting.substr(sep + 1);
    if (pattern.find_first_of("*?") == std::string::npos)
        return FileSize(setting) > 0 && !IsFolder(setting) ? setting : "";
    std::string best;
    int64_t bestTime = 0;
    for (const std::string& name : ListFolder(folder.empty() ? "." : folder, pattern)) {
        const FileFacts facts = StatFile(folder + name);
        if (!facts.exists || facts.folder) continue;
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && LowerAscii(name.substr(dot + 1)) == "zip") continue;
        // The first usable file is taken whatever its time; after that only a strictly newer one
        // replaces it, so a tie keeps the one listed first.
        if (best.empty() || facts.modifiedNanos > bestTime) {
            best = name;
            bestTime = facts.modifiedNanos;
        }
    }
    return best.empty() ? "" : folder + best;
}

void ImportNodelist() {
    const std::string path = PickNodelistFile();
    CreateNodelistTable();
    if (path.empty()) return;
    const std::string name = PathFileName(path);
    const std::string signature =
        name + "|" + std::to_string(FileSize(path)) + "|" + std::to_string(FileModifiedAt(path));
    // The same name, size and time as the last import end the work here, before the file is read.
    if (StatValue("nodelist", "") == signature) return;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        LogFidoLine("can't read the nodelist " + path);
        return;
    }
    // A byte order mark would stick to the first line and hide its semicolon or keyword.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    SqlSavepoint unit("nodelist");
    if (!unit.Begun() || !ExecSql("DELETE FROM nodelist")) return;
    int64_t zone = 0, net = 0, node = 0, rows = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        // CR LF is stepped over as one break. At the end of the text the comparison fails and
        // start passes the size, which ends the loop.
        start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // Semicolon lines are comments, and byte 26 is the old DOS end-of-file mark.
        if (line.empty() || line[0] == ';' || line[0] == 26) continue;
        const std::vector<std::string> fields = SplitAt(line, ',');
        const std::string keyword = LowerAscii(fields[0]);
        const int64_t number = fields.size() > 1 ? LeadingInteger(fields[1]) : 0;
        std::string kind;
        if (keyword == "zone") {
            // A zone is also its own net, with node 0: zone 2 gets the key 2:2/0, and lines before
            // the first region or host belong to net 2.
            zone = net = number;
            node = 0;
            kind = "Zone";
        } else if (keyword == "region" || keyword == "host") {
            net = number;
            node = 0;
            kind = keyword == "region" ? "Region" : "Host";
        } else if (keyword.empty() || keyword == "hub" || keyword == "pvt" || keyword == "hold" ||
                   keyword == "down") {
            // Zone and net stay as the last heading set them: under zone 2, net 5, a line ",7,..."
            // becomes 2:5/7. Its kind is empty because it has no keyword.
            node = number;
            kind = Field(fields, 0);
        } else {
            continue;
        }
        // Without a zone line there is no full address yet, so such lines make no row.
        if (zone == 0) continue;
        std::string flags;
        // The flags begin at index 7 and were split with the rest of the line, so they are joined
        // again with commas for NodelistBinkpHost.
        for (size_t i = 7; i < fields.size(); ++i) flags += Field(fields, i) + ",";
        while (!flags.empty() && flags.back() == ',') flags.pop_back();
        int64_t port = kBinkpPort;
        std::string host;
        // Nodes marked down or hold keep their row but get no host, so NodeBinkpHost finds nothing
        // to call.
        if (keyword != "down" && keyword != "hold") host = NodelistBinkpHost(flags, port);
        // The usual port is left out, since NodeBinkpHost assumes it for a host without one.
        if (!host.empty() && port != kBinkpPort) host += ":" + std::to_string(port);
        const std::string addr =
            std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
        // An address that appears twice keeps its later line, and a line that fails to store
        // doesn't stop the others.
        if (TryExecSql("INSERT OR REPLACE INTO nodelist(addr, zone, net, node, kind, name, "
                       "location, sysop, flags, host) VALUES(:a, :z, :n, :o, :k, :nm, :l, :s, "
                       ":f, :h)",
                       {{":a", addr},
                        {":z", zone},
                        {":n", net},
                        {":o", node},
                        {":k", kind},
                        {":nm", Underscores(Field(fields, 2))},
                        {":l", Underscores(Field(fields, 3))},
                        {":s", Underscores(Field(fields, 4))},
                        {":f", flags},
                        {":h", host}}))
            ++rows;
    }
    if (!unit.Commit()) return;
    // Stored only now, so an import that failed to commit is tried again on the next run.
    SetStat("nodelist", signature);
    LogFidoLine("nodelist " + name + ": " + std::to_string(rows) + " systems, " +
                std::to_string(QueryInt("SELECT COUNT(*) FROM nodelist WHERE host <> ''")) +
                " of them on BinkP");
}

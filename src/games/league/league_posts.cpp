// League posts: the body this board sends, and reading every board's posts from the league
// area into the league table. The posts are other boards' texts: each field is cut to its
// column on the way in, and the screens and pages make them safe on the way out.
#include <string>
#include <vector>

#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "games/league/league.h"
#include "platform/clock.h"

namespace {
// Messages read a pass, so a large backlog doesn't hold the loop; the rest wait a minute.
constexpr int64_t kPostsPerPass = 200;
}  // namespace

std::string LeaguePostBody(const std::string& board, const std::string& address,
                           const std::vector<LeagueScore>& scores) {
    std::string body = "Orvik league 1\nBBS: " + board + "|" + address + "\n";
    for (const LeagueScore& s : scores)
        body += "S|" + s.game + "|" + s.player + "|" + std::to_string(s.score) + "\n";
    return body;
}

void ReadLeaguePost(const std::string& body) {
    if (body.compare(0, 12, "Orvik league") != 0) return;
    std::string board, address;
    bool boardSeen = false;
    const int64_t now = NowSeconds();
    SqlSavepoint unit("league_post");
    if (!unit.Begun()) return;
    const std::vector<std::string> lines = SplitLines(body);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 5, "BBS: ") == 0) {
            const std::vector<std::string> fields = SplitAt(line.substr(5), '|');
            board = FirstChars(fields[0], 40);
            address = fields.size() > 1 ? FirstChars(fields[1], 30) : std::string();
            boardSeen = !board.empty();
            ExecSql("DELETE FROM league WHERE bbs = :b AND addr = :a",
                    {{":b", board}, {":a", address}});
        } else if (line.compare(0, 2, "S|") == 0 && boardSeen) {
            const std::vector<std::string> fields = SplitAt(line, '|');
            if (fields.size() != 4) continue;
            ExecSql(
                "INSERT INTO league(bbs, addr, game, player, score, at) "
                "VALUES(:b, :a, :g, :p, :s, :now)",
                {{":b", board},
                 {":a", address},
                 {":g", FirstChars(LowerAscii(fields[1]), 20)},
                 {":p", FirstChars(fields[2], 30)},
                 {":s", LeadingInteger(fields[3])},
                 {":now", now}});
        }
    }
    unit.Commit();
}

void ReadLeaguePosts() {
    const int64_t area = LeagueAreaId();
    if (area == 0) return;
    int64_t last = LeadingInteger(StatValue("league_read", "0"));
    const std::vector<SqlRow> posts =
        QueryRows("SELECT id, body FROM messages WHERE area = :a AND id > :n ORDER BY id LIMIT :k",
                  {{":a", area}, {":n", last}, {":k", kPostsPerPass}});
    if (posts.empty()) return;
    for (const SqlRow& post : posts) {
        last = post.Int(0);
        ReadLeaguePost(post.Text(1));
    }
    SetStat("league_read", std::to_string(last));
}

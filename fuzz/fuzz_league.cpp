// League posts as they arrive in the league echo's area: the header line, the "BBS:" line and
// the score lines, into the league table, then the league screen and the /league page.
#include "core/database.h"
#include "core/screen_states.h"
#include "fuzz_board.h"
#include "games/league/league.h"
#include "messages/posting.h"
#include "web/league_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Board();
    static const bool tables = [] {
        SetUpQuizAndLeague();
        return true;
    }();
    (void)tables;
    QuizLeagueSettings.leagueEcho = "OVLEAGUE";
    ExecSql("DELETE FROM league");
    const int64_t area = LeagueAreaId();
    ExecSql("DELETE FROM messages WHERE area = :a", {{":a", area}});  // keep the area small
    StoreMessage(area, 0, "Tosser", "All", "Scores",
                 std::string(reinterpret_cast<const char*>(data), size), 0);
    ReadLeaguePosts();
    Node& node = FreshNode(kConnRaw, "raw");
    GoToState(node, kStateLeague);
    StepNode(node, 2);
    BuildLeaguePage();
    return 0;
}

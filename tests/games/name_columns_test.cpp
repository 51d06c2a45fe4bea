// Names with colour codes and escape sequences in the lists of Kingdoms, Zuravirad and the
// league: each is cleaned, then filled or cut by the characters that show, so the next column
// starts in its place on every row and no cut falls inside a code.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "core/database.h"
#include "core/screen_states.h"
#include "core/settings.h"
#include "core/utf8.h"
#include "games/kingdoms/kingdoms.h"
#include "games/league/league.h"
#include "games/league/league_screen.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_rules.h"
#include "games/zuravirad/zuravirad_screens.h"
#include "platform/clock.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

namespace {

// A name as stored, and the characters a caller sees of it.
struct NameCase {
    std::string name;
    std::string shown;
};
const NameCase kNames[] = {
    {"Plain", "Plain"},
    {"|CL|12Red", "|CLRed"},  // a caller's |CL shows as typed; |12 only colours
    {"|12Red|07Rose|#ff8800!", "RedRose!"},
    {"\x1b[31mRed\x1b[0m", "Red"},  // colour sequences kept, and take no room
    {"\x1b]2;owned\x07"
     "Ann\x1b[2J\x1b[H",
     "Ann"},  // every other sequence is dropped
    {"|11" + std::string(17, 'x') + "|12yyyyyy|*196zzzzzz\x1b[1mwwwwww", ""},  // cut by width
    {std::string(16, 'a') + "\x1b[1;33m" + std::string(12, 'b'), ""},
    {"Caf\xc3\xa9 |~ff0000,0000ff;Noir", ""},
};

// What a caller sees of the name, before the column fills or cuts it.
std::string Shown(const NameCase& c) {
    if (!c.shown.empty()) return c.shown;
    static const std::regex kCodes("\\|[0-9]{2}|\\|\\*[0-9]{3}|\\|~[^;]*;|\x1b\\[[0-9;]*m");
    return std::regex_replace(c.name, kCodes, "");
}

// The row that holds the text, its colour sequences (the only ones that may remain) removed.
std::string RowWith(const std::string& screen, const std::string& text) {
    std::string plain = std::regex_replace(screen, std::regex("\x1b\\[[0-9;]*m"), "");
    const size_t at = plain.find(text);
    if (at == std::string::npos) return "";
    const size_t start = plain.rfind('\n', at) + 1;
    return plain.substr(start, plain.find('\n', at) - start);
}

class NameColumnsTest : public ::testing::Test {
  protected:
    TempDb temp;
    NodeHarness h;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        BoardSettings.iniPath = (temp.dir / "orvik.ini").string();
        std::ofstream(BoardSettings.iniPath) << "[zuravirad]\n";
        CreateRealmTables();
        SetUpZuraviradTables();
        SetUpQuizAndLeague();
        QuizLeagueSettings.leagueEcho = "OVLEAGUE";
        BoardSettings.name = "Here BBS";
    }
    void TearDown() override {
        QuizLeagueSettings = QuizLeagueSettingsData{};
        ZuraviradSettings = ZuraviradSettingsData{};
        BoardSettings = BoardSettingsData();
    }
    std::string Screen(Node& node, void (*show)(Node&)) {
        h.StepText(node);
        show(node);
        return h.StepText(node);
    }
};

TEST_F(NameColumnsTest, TheNextColumnStartsInItsPlace) {
    Node& node = h.OpenPlainMember(1, "Ann", 50);
    StarPlayerRow trader;
    trader.user = 1;
    trader.name = "Ann";
    trader.sector = 1;
    trader.day = "2026-03-09";
    SaveTrader(trader);
    for (const NameCase& c : kNames) {
        const std::string shown = Shown(c);
        ExecSql("DELETE FROM realm_players");
        ExecSql("DELETE FROM star_corps");
        ExecSql("DELETE FROM league");
        ASSERT_TRUE(SaveRealm(NewRealm(2, c.name, c.name)));
        ASSERT_TRUE(ExecSql("INSERT INTO star_corps(name) VALUES(:n)", {{":n", c.name}}));
        ASSERT_TRUE(
            ExecSql("INSERT INTO league(bbs, addr, game, player, score, at) VALUES(:n, '', "
                    "'quiz', :n, 77, 0)",
                    {{":n", c.name}}));
        // Each list: the row, where the name starts and its width, and what starts next.
        const struct {
            void (*show)(Node&);
            const char* row;
            size_t at, width;
            std::string next;
        } kLists[] = {
            {ShowRealmList, " 1 ", 3, 20, " "},            // then the ruler, cut to 14
            {ShowCorporations, " 1 ", 3, 24, "       0"},  // then the members
            {ShowLeagueTable, " 1 ", 3, 18, " "},          // then the board, cut to 30
        };
        for (const auto& list : kLists) {
            const std::string screen = Screen(node, list.show);
            EXPECT_EQ(screen.find("\x1b]"), std::string::npos) << c.name;
            EXPECT_EQ(screen.find("\x1b[2J"), std::string::npos) << c.name;
            const std::string column = FitChars(shown, static_cast<int64_t>(list.width));
            const std::u32string chars = DecodeUtf8(RowWith(screen, list.row + column));
            ASSERT_GE(chars.size(), list.at + list.width + list.next.size()) << c.name << "\n"
                                                                             << screen;
            EXPECT_EQ(ToUtf8(chars.substr(list.at, list.width)), column) << c.name << "\n"
                                                                         << screen;
            EXPECT_EQ(ToUtf8(chars.substr(list.at + list.width, list.next.size())), list.next)
                << c.name << "\n"
                << screen;
        }
        // The ruler and the board take the next columns, fitted the same way.
        const std::u32string realm =
            DecodeUtf8(RowWith(Screen(node, ShowRealmList), " 1 " + FitChars(shown, 20)));
        ASSERT_GE(realm.size(), 24u + 14u) << c.name;
        EXPECT_EQ(ToUtf8(realm.substr(24, 14)), FitChars(shown, 14)) << c.name;
        EXPECT_EQ(ToUtf8(realm.substr(38, 6)), "   100") << c.name;  // the land
        const std::u32string league =
            DecodeUtf8(RowWith(Screen(node, ShowLeagueTable), " 1 " + FitChars(shown, 18)));
        ASSERT_GE(league.size(), 22u + 30u + 10u) << c.name;
        EXPECT_EQ(ToUtf8(league.substr(22, 30)), FitChars(shown, 30)) << c.name;
        EXPECT_EQ(ToUtf8(league.substr(52, 10)), "        77") << c.name;
    }
}

}  // namespace

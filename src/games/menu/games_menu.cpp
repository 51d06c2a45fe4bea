// The games menu of games_menu.h.
#include "games/menu/games_menu.h"

#include <algorithm>

#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "files/door_run.h"
#include "games/league/league.h"
#include "games/menu/scores.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Shows the games menu and acts on what is typed there. Letters lead to the built-in games through
// a table of states, while doors get numbers as they are listed. ShowGamesMenu keeps each number's
// door id and the count in node.vars, and HandleGamesMenuInput reads them back, so the menu has to
// be shown before a number can be chosen.
struct LetterChoice {
    char letter;
    int64_t state;
};
// S is not in this table because the high scores are shown by the handler itself, without a state
// of their own.
constexpr LetterChoice kLetters[] = {
    {'G', kStateGuessNumber},
    {'W', 52},
    {'R', 54},
    {'B', 55},
    {'T', 56},
    {'Q', 96},
    {'C', 99},
    {'K', 102},
    {'A', 107},
    {'H', 105},
    {'L', 98},
};
}  // namespace

void ShowGamesMenu(Node& node) {
    ShowTitleBar(node, "Doors & games");
    PrintLine(node, "|15  W  |14Varidada         |08(built in: everyone plays in the same world)");
    PrintLine(
        node,
        "|15  R  |14Zazi Rarirav     |08(built in: real-time light cycles, every node at once)");
    PrintLine(node, "|15  T  |14Zuravirad        |08(built in: trading among the stars)");
    PrintLine(node,
              "|15  B  |14Daruvived        |08(built in: falling blocks, up to four at once)");
    PrintLine(node, std::string("|15  G  |14Guess the Number |08(built in, written in ") +
                        kSoftwareLanguage + ")");
    PrintLine(node, "|15  Q  |14The daily quiz   |08(one question a day for everyone)");
    PrintLine(node, "|15  C  |14Chess & draughts |08(by mail: a move when it suits you)");
    PrintLine(node, "|15  A  |14Adventures       |08(text adventures: explore, solve, escape)");
    PrintLine(node, "|15  H  |14Hangman          |08(a word, a letter at a time)");
    PrintLine(node,
              "|15  K  |14Kingdoms         |08(built in: land, grain and armies, a month a turn)");
    // Without an echo the line is hidden, but the letter L still works, and the league screen then
    // explains that there is no league.
    if (!QuizLeagueSettings.leagueEcho.empty())
        PrintLine(node,
                  "|15  L  |14The league       |08(the best players on the BBSes in the league)");
    int64_t n = 0;
    // The number, name and gaps take 30 columns and 4 more stay free: 80 columns leave 46 for the
    // description. A very narrow terminal gives 0, never a negative width.
    const int64_t descWidth = std::max<int64_t>(0, node.cols - 34);
    for (const DoorDef& door : DoorDefs) {
        // Doors above the user's level are skipped before counting, so the numbers have no gaps
        // and two users may see different numbers for the same door.
        if (door.level > node.level) continue;
        ++n;
        node.vars["door" + std::to_string(n)] = door.id;
        std::string number = std::to_string(n);
        if (number.size() < 3) number = std::string(3 - number.size(), ' ') + number;
        PrintLine(node, "|15" + number + "  |14" + FitChars(door.name, 24) + " |07" +
                            FirstChars(door.desc, descWidth));
    }
    // The count marks which of the numbered variables belong to this list. Higher ones left from a
    // longer list are out of reach.
    node.vars["doors"] = std::to_string(n);
    SendNewLine(node);
    PrintLine(node, "|15  S  |07High scores");
    SendNewLine(node);
    AskLine(node, "|07Which one? Enter to go back: |15", kStateDoors, 3, "");
}

void HandleGamesMenuInput(Node& node, const std::string& line) {
    const std::string typed = UpperAscii(TrimSpaces(line));
    // A single digit finds no letter and falls through to the door numbers below.
    if (typed.size() == 1) {
        for (const LetterChoice& c : kLetters) {
            if (typed[0] != c.letter) continue;
            // Clears the word kept on the node before Hangman is entered from the menu.
            if (c.letter == 'H') node.vars["hmWord"] = "";
            GoToState(node, c.state);
            return;
        }
        if (typed == "S") {
            ShowTitleBar(node, "High scores");
            ShowBestScores(node, "guess", "Guess the Number");
            PressAKey(node, kStateDoors);
            return;
        }
    }
    const int64_t number = LeadingInteger(typed);
    // Checked against the count from the list the user saw, so a number outside it never reaches
    // RunDoor.
    if (number >= 1 && number <= VarInt(node, "doors")) {
        RunDoor(node, Var(node, "door" + std::to_string(number)));
        return;
    }
    // Enter alone, an unknown letter or a number outside the list goes back to the main menu.
    GoToState(node, kStateMainMenu);
}

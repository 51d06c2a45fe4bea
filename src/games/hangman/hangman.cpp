// The Hangman screens of hangman.h: the gallows and the word (state 105), the guesses, and the
// question after a game (106) with the best players.
#include "games/hangman/hangman.h"

#include "accounts/columns.h"
#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "games/menu/scores.h"
#include "messages/safe_text.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Plays a word game on one node, with the whole game held in node variables. ShowHangman does most
// of the work: it starts a game when "hmWord" is empty, draws the page, and then either asks for
// the next guess or settles a win or a hanging. HandleHangmanInput changes the guesses and calls
// ShowHangman again, so the result is worked out there and not in the handler. Emptying "hmWord"
// is what ends a game, and each way out of one does it.
constexpr int64_t kWrongToHang = 6;

// Reading, raising and resetting a streak all go through this key, so a change to it cuts members
// off from the streaks already stored.
std::string StreakKey(int64_t userId) {
    return "hangman_streak_" + std::to_string(userId);
}

bool Holds(const std::u32string& text, char32_t c) {
    return text.find(c) != std::u32string::npos;
}

// Counts characters, not different letters: each wrong letter and each "?" of a wrong whole word
// is one. "QX?" makes 3.
int64_t Wrong(const Node& node) {
    return static_cast<int64_t>(Utf8Length(Var(node, "hmBad")));
}

// The end of a game: the question of state 106.
void AskAnother(Node& node) {
    ShowPrompt(node, "|07  Another? |15Y|07/|15N|07, or |15S|07 for the scores |08\u00bb |15",
               kStateHangmanAfter);
}

void ShowBest(Node& node) {
    ShowTitleBar(node, "Hangman: the best");
    PrintLine(node, "|08   Player                Words  Clean (no wrong letter)");
    // A win is stored with 6 minus the wrong guesses, so score = 6 is a game without a mistake.
    // SQLite gives 1 or 0 for the comparison and the SUM counts those games. The 6 is kWrongToHang
    // written out, and the two must change together.
    const auto rows = QueryRows(
        "SELECT name, COUNT(*), SUM(score = 6) FROM scores WHERE game = 'hangman' GROUP BY user "
        "ORDER BY 2 DESC LIMIT 15");
    int64_t place = 0;
    for (const SqlRow& row : rows)
        PrintLine(node, "|14" + RightAligned(std::to_string(++place), 2) + " |15" +
                            WrittenColumn(row.Text(0), 20) + "|07" +
                            RightAligned(std::to_string(row.Int(1)), 7) +
                            RightAligned(std::to_string(row.Int(2)), 8));
    PressAKey(node, kStateHangman);
}
}  // namespace

// Works on whole characters, not bytes. "MODEM" with "ME" guessed gives "M _ _ E M". A hyphen or
// an accented letter shows from the start, because the input handler takes no single guess outside
// A-Z.
std::string MaskedWord(const std::string& word, const std::string& guessed) {
    const std::u32string got = DecodeUtf8(guessed);
    std::u32string out;
    for (char32_t c : DecodeUtf8(word)) {
        if ((c >= U'A' && c <= U'Z') && !Holds(got, c)) {
            out += U"_ ";
        } else {
            out += c;
            out += U' ';
        }
    }
    // The check matters: pop_back on an empty string is undefined.
    if (!out.empty()) out.pop_back();
    return ToUtf8(out);
}

// A part shows once wrong is greater than its number, so the first mistake brings both rope and
// head, and the sixth the last leg. With 3 wrong there are head, body and left arm. Hidden parts
// leave a blank to keep the columns, except at the end of a line.
void DrawGallows(Node& node, int64_t wrong) {
    const std::string c = wrong > 5 ? "|12" : "|15";
    const auto mark = [&](int64_t over, const char* shown, const char* hidden) {
        return std::string(wrong > over ? shown : hidden);
    };
    PrintLine(node, "|06    +-----+");
    PrintLine(node, "|06    |     " + c + mark(0, "|", " "));
    PrintLine(node, "|06    |     " + c + mark(0, "O", " "));
    PrintLine(node, "|06    |    " + c + mark(2, "/", " ") + mark(1, "|", " ") + mark(3, "\\", ""));
    PrintLine(node, "|06    |    " + c + mark(4, "/", " ") + " " + mark(5, "\\", ""));
    PrintLine(node, "|06    |");
    PrintLine(node, "|06  =====|=====");
}

int64_t HangmanStreak(int64_t userId) {
    return LeadingInteger(StatValue(StreakKey(userId), "0"));
}

void ShowHangman(Node& node) {
    // A word still set means a game in progress, which is drawn again with its guesses kept.
    if (Var(node, "hmWord").empty()) {
        node.vars["hmWord"] = HangmanWord();
        node.vars["hmGot"] = "";
        node.vars["hmBad"] = "";
    }
    // A copy, because "hmWord" is emptied further down, before the message that names the word.
    const std::string word = Var(node, "hmWord");
    const std::string bad = Var(node, "hmBad");
    const int64_t wrong = Wrong(node);
    ShowTitleBar(node, "Hangman");
    SendNewLine(node);
    DrawGallows(node, wrong);
    SendNewLine(node);
    const std::string masked = MaskedWord(word, Var(node, "hmGot"));
    PrintLine(node, "|07  The word:  |15" + masked + "|08   (" + std::to_string(Utf8Length(word)) +
                        " letters)");
    SendNewLine(node);
    std::string wrongLine = "|07  Wrong:     |12";
    for (char32_t c : DecodeUtf8(bad)) {
        AppendUtf8(wrongLine, c);
        wrongLine += ' ';
    }
    PrintLine(node, wrongLine);
    // After a right whole word "hmGot" is that word, so its letters count as tried here too.
    const std::u32string tried = DecodeUtf8(Var(node, "hmGot") + bad);
    std::string triedLine = "|07  Tried:     |08";
    for (char32_t c = U'A'; c <= U'Z'; ++c) {
        triedLine += Holds(tried, c) ? "|08" : "|15";
        AppendUtf8(triedLine, c);
    }
    PrintLine(node, triedLine);
    SendNewLine(node);

    // An underscore left in the masked word means the game isn't won. The sixth wrong guess falls
    // through to the hanging below.
    if (masked.find('_') != std::string::npos) {
        if (wrong < kWrongToHang) {
            // The limit of 20 matches the longest word IsUsableHangmanWord lets in, so such a word
            // can be typed whole.
            AskLine(node, "|07  A letter, or the whole word (Enter: give up) |08\u00bb |15",
                    kStateHangman, 20, "");
            return;
        }
        node.vars["hmWord"] = "";
        // User 0 has neither streak nor scores row, here and in the win below.
        if (node.userId != 0) SetStat(StreakKey(node.userId), "0");
        PrintLine(node, "|12  Hanged!|07 The word was |15" + word + "|07.");
        AskAnother(node);
        return;
    }
    // Emptied before the win is recorded, so drawing the page again starts a new game and doesn't
    // score this one twice.
    node.vars["hmWord"] = "";
    std::string text = "|10  You got it!|07 ";
    text += wrong >= 1
                ? "With " + std::to_string(kWrongToHang - wrong) + " wrong letters to spare. "
                : std::string("Not one wrong letter. ");
    if (node.userId != 0) {
        // The score is the number of mistakes left: 2 wrong letters store 4.
        AddScoreRow("hangman", node.userId, node.handle, kWrongToHang - wrong);
        const int64_t streak = HangmanStreak(node.userId) + 1;
        SetStat(StreakKey(node.userId), std::to_string(streak));
        text += "|14" + std::to_string(streak) + "|07 in a row.";
    }
    PrintLine(node, text);
    AskAnother(node);
}

void HandleHangmanInput(Node& node, const std::string& line) {
    const std::string typed = UpperAscii(TrimSpaces(line));
    if (typed.empty() || typed == "\x1b") {
        // Giving up breaks the streak just as hanging does, but with no word in play there is no
        // game to lose and the streak stays.
        if (!Var(node, "hmWord").empty() && node.userId != 0) SetStat(StreakKey(node.userId), "0");
        node.vars["hmWord"] = "";
        GoToState(node, kStateDoors);
        return;
    }
    const std::u32string chars = DecodeUtf8(typed);
    const std::string word = Var(node, "hmWord");
    if (chars.size() == 1) {
        const char32_t c = chars[0];
        const std::u32string tried = DecodeUtf8(Var(node, "hmGot") + Var(node, "hmBad"));
        // A letter tried before, a digit or a sign changes nothing and costs nothing; the page is
        // just drawn again.
        if (c >= U'A' && c <= U'Z' && !Holds(tried, c))
            node.vars[Holds(DecodeUtf8(word), c) ? "hmGot" : "hmBad"] += static_cast<char>(c);
    } else if (typed == word) {
        // With every letter of the word counted as guessed, MaskedWord leaves no underscore and
        // ShowHangman finds the win.
        node.vars["hmGot"] = word;
    } else {
        // The "?" uses up one of the six mistakes without marking a letter as tried.
        node.vars["hmBad"] += "?";
    }
    ShowHangman(node);
}

void HandleHangmanAfterGameInput(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    if (k == "Y" || k == "ENTER") {
        GoToState(node, kStateHangman);
    } else if (k == "S") {
        ShowBest(node);
    } else {
        GoToState(node, kStateDoors);
    }
}

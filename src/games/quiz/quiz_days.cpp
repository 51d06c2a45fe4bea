// The quiz's day numbers, its question list and the question of each day (see quiz_days.h).
#include "games/quiz/quiz_days.h"

#include <cstdio>
#include <vector>

#include "core/text.h"
#include "games/league/league.h"
#include "platform/clock.h"

namespace {
// Turns local time into quiz day numbers and picks the question of a day from a list kept in
// memory. QuizQuestionOfDay first has LoadQuizQuestions refresh the list, which ParseQuizLine
// fills line by line, and then works by arithmetic on the day number and the list's length. No
// choice is stored, so adding, removing or reordering lines in the quiz file can give a day
// another question.
constexpr int64_t kDaySeconds = 86400;
constexpr int64_t kReloadSeconds = 300;

std::vector<QuizFileEntry> Questions;
int64_t QuestionsLoadedAt = 0;  // local seconds; 0: never

// C++ division cuts towards zero, so one is taken off when there is a remainder and the signs
// differ: -7 / 4 gives -1, and this gives -2.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The remainder with the divisor's sign, so a negative day still picks an entry.
int64_t FloorMod(int64_t a, int64_t b) {
    return a - FloorDiv(a, b) * b;
}

int64_t FirstQuizDay() {
    return FloorDiv(MakeLocalSeconds(2026, 1, 1, 0, 0, 0), kDaySeconds);
}
}  // namespace

int64_t QuizDayNumber(int64_t localSeconds) {
    if (localSeconds < 0) localSeconds = NowSeconds();
    // Both times are cut to whole days before the subtraction, so every time on 2026-01-01 gives 0
    // and the day before gives -1.
    return FloorDiv(localSeconds, kDaySeconds) - FirstQuizDay();
}

std::string QuizDayDate(int64_t day) {
    LocalTime t = SplitLocalSeconds((FirstQuizDay() + day) * kDaySeconds);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    return text;
}

int64_t GreatestCommonDivisor(int64_t a, int64_t b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

bool ParseQuizLine(std::string_view line, QuizFileEntry& out) {
    std::string text;
    for (char c : line)
        if (c != '\r') text += c;
    text = TrimSpaces(text);
    if (text.empty() || text[0] == '#') return false;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        fields.push_back(TrimSpaces(
            std::string_view(text).substr(start, bar == std::string::npos ? bar : bar - start)));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // An empty field between two bars still counts as a field; a sixth field and later ones are
    // ignored.
    if (fields.size() < 5) return false;
    out = {fields[0], fields[1], fields[2], fields[3], fields[4]};
    return true;
}

int64_t LoadQuizQuestions() {
    const int64_t now = NowSeconds();
    // A clock set back also reads the file again, rather than keeping the list for ever.
    if (QuestionsLoadedAt != 0 && now >= QuestionsLoadedAt &&
        now - QuestionsLoadedAt < kReloadSeconds)
        return static_cast<int64_t>(Questions.size());
    // The time is noted before the file is read, so a missing or empty file is also left alone for
    // 300 seconds instead of being tried at every call.
    QuestionsLoadedAt = now;
    Questions.clear();
    std::vector<std::string> lines;
    ReadTextLines(QuizLeagueSettings.quizFile, lines);
    QuizFileEntry entry;
    for (const std::string& line : lines)
        if (ParseQuizLine(line, entry)) Questions.push_back(entry);
    return static_cast<int64_t>(Questions.size());
}

void ForgetQuizQuestions() {
    Questions.clear();
    QuestionsLoadedAt = 0;
}

bool QuizQuestionOfDay(int64_t day, QuizQuestion& out) {
    const int64_t n = LoadQuizQuestions();
    if (n == 0) return false;
    // A step with no common factor with n visits all n entries before one comes again. With 14
    // questions 7 and 8 fail and 9 is taken, so days 0, 1 and 2 ask entries 3, 12 and 7.
    int64_t k = 7;
    while (GreatestCommonDivisor(k, n) != 1) ++k;
    const QuizFileEntry& q = Questions[static_cast<size_t>(FloorMod(day * k + 3, n))];
    // The right place moves back by one each day: days 0 to 3 give 1, 0, 3 and 2.
    const int64_t r = FloorMod(day * 7 + 1, 4);
    out.question = q.question;
    out.right = r;
    const std::string* wrong[] = {&q.wrong1, &q.wrong2, &q.wrong3};
    // Only a wrong answer moves w on, so the three keep their file order around the right one: on
    // day 0 the places hold wrong1, right, wrong2, wrong3.
    for (int64_t place = 0, w = 0; place < 4; ++place)
        out.answers[static_cast<size_t>(place)] = place == r ? q.right : *wrong[w++];
    return true;
}

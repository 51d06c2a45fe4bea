// The quiz's day numbers and their dates (see quiz_days.h).
#include "games/quiz/quiz_days.h"

#include <cstdio>

#include "platform/clock.h"

namespace {
constexpr int64_t kDaySeconds = 86400;

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

int64_t FirstQuizDay() {
    return FloorDiv(MakeLocalSeconds(2026, 1, 1, 0, 0, 0), kDaySeconds);
}
}  // namespace

int64_t QuizDayNumber(int64_t localSeconds) {
    if (localSeconds < 0) localSeconds = NowSeconds();
    return FloorDiv(localSeconds, kDaySeconds) - FirstQuizDay();
}

std::string QuizDayDate(int64_t day) {
    LocalTime t = SplitLocalSeconds((FirstQuizDay() + day) * kDaySeconds);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    return text;
}

bool QuizQuestionOfDay(int64_t, QuizQuestion&) {
    return false;
}

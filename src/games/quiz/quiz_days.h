// The daily quiz's calendar: quiz days are counted from 2026-01-01 on the local calendar, and a
// day's answers are stored under its "yyyy-mm-dd" text. The questions themselves are not loaded
// yet, so no day has a question.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// Whole days from 2026-01-01 to the local calendar date of the time (local seconds; negative
// means now). Days before the first quiz day are negative.
int64_t QuizDayNumber(int64_t localSeconds);
// The "yyyy-mm-dd" text of a quiz day, as quiz_answers.day holds it.
std::string QuizDayDate(int64_t day);

struct QuizQuestion {
    std::string question;
    std::array<std::string, 4> answers;  // A to D
    int64_t right = 0;                   // 0-based index into answers
};
// The question of a quiz day; false when there are no questions.
bool QuizQuestionOfDay(int64_t day, QuizQuestion& out);

// The daily quiz's calendar and questions: quiz days are counted from 2026-01-01 on the local
// calendar, a day's answers are stored under its "yyyy-mm-dd" text, and which question a day
// asks, and where its right answer stands, follow from the day number alone.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Whole days from 2026-01-01 to the local calendar date of the time (local seconds; negative
// means now). Days before the first quiz day are negative.
int64_t QuizDayNumber(int64_t localSeconds);
// The "yyyy-mm-dd" text of a quiz day, as quiz_answers.day holds it.
std::string QuizDayDate(int64_t day);

// A day's question as callers see it.
struct QuizQuestion {
    std::string question;
    std::array<std::string, 4> answers;  // A to D
    int64_t right = 0;                   // 0-based index into answers
};
// One line of the quiz file: "question|right answer|wrong|wrong|wrong".
struct QuizFileEntry {
    std::string question, right, wrong1, wrong2, wrong3;
};

// Euclid's greatest common divisor (of the absolute values; 0 and 0 give 0).
int64_t GreatestCommonDivisor(int64_t a, int64_t b);
// A quiz file line read into the entry; false for a line the file format skips (empty, a "#"
// comment, fewer than four "|").
bool ParseQuizLine(std::string_view line, QuizFileEntry& out);
// The number of questions, reading the [quiz] file again when the list is 300 s old or more
// (a missing file gives none).
int64_t LoadQuizQuestions();
// Forgets the list, so the next call reads the file (tests).
void ForgetQuizQuestions();
// The question of a quiz day; false when there are no questions. Every day, negative ones
// included, has a question and a right place in 0..3.
bool QuizQuestionOfDay(int64_t day, QuizQuestion& out);

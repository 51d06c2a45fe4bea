// The daily quiz's screens: state 96 shows today's question (or the caller's answer and the
// right one), state 97 takes the answer key.
#pragma once
#include <string>

#include "core/node.h"

void ShowDailyQuiz(Node& node);
// "A" to "D" (either case) answer once; any other key leaves for the games menu.
void HandleQuizAnswerInput(Node& node, const std::string& key);

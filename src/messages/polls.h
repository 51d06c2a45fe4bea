// The voting booth (states 33 to 36): the list of polls (open ones first, newest first), one
// poll with its bars and shares and the caller's vote, closing a poll from level 90, and a new
// poll of 2 to 9 answers from level 20.
// Invariants: a caller holds at most one vote per poll (voting again replaces it); a new poll
// reaches the tables with all its answers or not at all. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

// The bar of an option: width cells of which width x votes / most (most at least 1) are full.
std::string PollBar(int64_t width, int64_t votes, int64_t most);
// The bar width for a screen of the given columns: columns - 50, kept within 5..30.
int64_t PollBarWidth(int64_t columns);

void ShowPolls(Node& node);
void HandlePollsInput(Node& node, const std::string& line);
void ShowPoll(Node& node);
void HandlePollInput(Node& node, const std::string& line);
void HandlePollQuestionInput(Node& node, const std::string& line);
void HandlePollAnswerInput(Node& node, const std::string& line);

// The prompts every screen uses to wait for the caller: a key (ShowPrompt, PressAKey), a line
// (AskLine) or a password (AskPassword), each entering its state with its text put out through
// the output layer; and the notices queued while the caller was busy (ShowQueuedNotices).
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

void ShowPrompt(Node& node, const std::string& prompt, int64_t state);
void AskLine(Node& node, const std::string& prompt, int64_t state, int64_t maximum,
             const std::string& initial);
void AskPassword(Node& node, const std::string& prompt, int64_t state);
void PressAKey(Node& node, int64_t next);
void ShowQueuedNotices(Node& node);

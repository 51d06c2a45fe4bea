// Logging on: the handle prompt (NEW, GUEST, PLAIN and the leaving words), the password prompt
// with its three tries, FinishLogin (what a node takes over from the account, with its daily
// time) and the after-login summary that leads to the main menu.
// Node vars kept for the call: "tries" (handles that matched nobody, hang-up at 5), "badpass"
// (wrong passwords, hang-up at 3), "uid", "lastcall", "calls".
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

void ShowLoginPrompt(Node& node);
void HandleLoginHandle(Node& node, const std::string& line);
void HandleLoginPassword(Node& node, const std::string& line);
// Takes the account (or a guest for id 0) onto the node and, time allowing, shows state 9.
void FinishLogin(Node& node, int64_t userId);
void ShowAfterLogin(Node& node);

// A typed handle without control characters and without blanks at either end.
std::string CleanTypedLine(const std::string& line);

// The pager: long lists shown a screen at a time in state 11.
// For now only a minimal stand-in of AddPagerLine and OpenPager lives in pager.cpp (what the
// help screens need); the pager's screen functions come with the real pager.
#pragma once
#include <string>

#include "core/node.h"

constexpr int64_t kPagerState = 11;

void AddPagerLine(Node& node, const std::string& line);
void OpenPager(Node& node, const std::string& title, int64_t returnState);
void ShowPagerPage(Node& node);
void HandlePagerKey(Node& node, const std::string& key);

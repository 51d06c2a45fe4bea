// The sysop menu (state 76) and its small screens: the broadcast (80), the kick (81), the log
// tail in the pager and the add-area line. Callers below level 90 never stay on them; every
// change is logged with the actor first ("sysop " and the handle).
// Main thread only.
#pragma once
#include <string>

#include "core/node.h"

// The lowest level that reaches the sysop menu.
constexpr int64_t kSysopMenuLevel = 90;

void ShowSysopMenu(Node& node);
void HandleSysopMenuKey(Node& node, const std::string& key);
void HandleSysopBroadcast(Node& node, const std::string& line);
void HandleSysopKick(Node& node, const std::string& line);
// The last 300 lines of the current log file into the pager, opened on its last page.
void ShowLogTail(Node& node);
// "name|description" as a new area sorting after all others; false (nothing stored) when the
// name is empty once cleaned.
bool AddMessageArea(const std::string& line);
// "sysop " and the node's handle: the actor of the log lines and mails.
std::string SysopActor(const Node& node);

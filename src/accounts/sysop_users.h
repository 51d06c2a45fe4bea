// The sysop's user editor: the lookup (state 77), the editor screen and keys (78), the value
// prompt (79: a level, a password or a new area) and the groups line (95), with the group
// operations the web sysop panel shares.
// Invariants: only a level-100 sysop gives level 100, and nobody below 100 changes anything of
// an account whose level is above their own. Ids travel as bound parameters. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

void HandleSysopUserLookup(Node& node, const std::string& line);
void ShowUserEditor(Node& node);
void HandleSysopUserEditKey(Node& node, const std::string& key);
void HandleSysopPromptAnswer(Node& node, const std::string& line);
void HandleSysopGroups(Node& node, const std::string& line);

// The user's groups in name order joined by ", "; empty when none.
std::string ListUserGroups(int64_t userId);
// Replaces the user's memberships with the comma-separated names (trimmed, empty ones skipped,
// names differing only in case being one group); unknown groups are made.
void SetUserGroups(int64_t userId, const std::string& list);
// Whether an actor of actorLevel may change the account: a sysop (100) always, anyone else
// only an account whose level is not above their own.
bool MayChangeAccount(int64_t actorLevel, int64_t userId);

// Addressing a private mail or a netmail: the recipient prompt for the current FidoNet set-up,
// the recipient input (state 26 MailTo) with its nodelist look-up, and the user a mail to
// SYSOP reaches. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
// At most this many characters are typed for a recipient, and a look-up lists this many.
constexpr int64_t kRecipientMax = 40;
constexpr int64_t kNodelistLookupLimit = 15;

std::string SendToPrompt();
// Input entry of state 26: a handle, SYSOP, Name@zone:net/node, or "?" and a search.
void HandleSendToInput(Node& node, const std::string& line);
// The user with the lowest id among those of level 100 or more; 0 when there is none.
int64_t SysopUserId();

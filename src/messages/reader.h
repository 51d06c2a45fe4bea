// The message reader (state 17) with its paging, moves between messages, reply, delete and
// following, and the jump to a message number (state 18). Any screen opens the reader by
// filling the node's reading list (reading_list.h: "ids" or spans, "count", "pos"), setting
// "readRet" and entering state 17; whoever builds the list checks the right to read it. Also
// the small text helpers the reading screens share.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/node.h"
#include "core/text.h"
#include "core/utf8.h"

void ShowMessage(Node& node);
void HandleReaderKey(Node& node, const std::string& key);
void HandleJumpInput(Node& node, const std::string& line);

// "dd/mm/yyyy hh:ii" of local seconds.
std::string DateTimeText(int64_t localSeconds);
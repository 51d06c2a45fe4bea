// Joining: handle, password twice, location and the charset question (states 4 to 8), ending
// in a new account and FinishLogin. Node vars "newHandle", "newPass" (gone once the account is
// made or fails), "newLocation", "charsetChosen" and "firstUser".
#pragma once
#include <string>

#include "core/node.h"

void ShowJoinScreen(Node& node);
void HandleJoinHandle(Node& node, const std::string& line);
void HandleJoinPassword(Node& node, const std::string& line);
void HandleJoinPasswordAgain(Node& node, const std::string& line);
void HandleJoinLocation(Node& node, const std::string& line);
void HandleJoinCharset(Node& node, const std::string& key);

// True when joining may give out this handle: 3 to 20 letters, digits, spaces, "-", "_" or
// ".", not opening with "-", and not one of the reserved words in any case.
bool IsUsableHandle(const std::string& handle);

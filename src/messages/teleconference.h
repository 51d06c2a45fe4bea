// The teleconference: rooms, chat lines and the IRC users who share them, and the caller's side
// of the sysop's break-in chat (state 111). The rooms are not built yet: TellIrcJoinPart does
// nothing.
#pragma once
#include <string>

#include "core/node.h"

// Tells the IRC users in the room's channel that the caller joined or left.
void TellIrcJoinPart(const std::string& room, const std::string& handle, bool joined);

// The sysop breaks in on the node from the console: nothing for a free node, a guest or a
// caller not logged in, or a viewdata or Minitel caller. The node variable "conBack" marks it.
void StartSysopChat(int64_t nodeNumber);
// Ends the chat: the console back to its main view, the caller to the main menu.
void EndSysopChat();
// The input of state 111: a line from the caller for the console's chat window.
void HandleSysopChatInput(Node& node, const std::string& line);

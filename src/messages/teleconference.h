// The teleconference (state 28): callers in named rooms, each room also the IRC channel
// "#" + name and, when shared, a room on the linked boards; the last four lobby lines kept for
// the subtitles page; and the caller's side of the sysop's break-in chat (state 111).
// Invariants: a caller is in a room exactly while their node is in state 28; a room name holds
// only a-z, 0-9 and "-", at most 20 characters; RecentLobbyLines never holds more than 4 lines.
// Main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "core/node.h"
#include "platform/net.h"

struct ChatLine {
    std::string who, text;
    int64_t time = 0;
};
// Whether the node is a caller in the room.
bool CallerInRoom(const Node& n, const std::string& room);
// The newest lobby lines, oldest first.
extern std::deque<ChatLine> RecentLobbyLines;
void RememberLobbyLine(const std::string& who, const std::string& text);

void SendToRoom(const std::string& room, const std::string& text, int64_t exceptNode);
std::string RoomMembersText(const std::string& room);
std::string IrcNicksInRoom(const std::string& room);
void SendToIrcChannel(const std::string& room, const std::string& line, Connection except);
std::string IrcUserPrefix(const std::string& handle);
// Tells the IRC users in the room's channel that the caller joined or left.
void TellIrcJoinPart(const std::string& room, const std::string& handle, bool joined);
void SendRoomLineToIrc(const std::string& room, const std::string& handle, const std::string& text,
                       bool action);
void SendChatToLinks(const std::string& room, const std::string& handle, const std::string& text,
                     bool action);
void SendTellToLinks(const std::string& from, const std::string& to, const std::string& text);
// The /tell scan: the longest "handle@board" at the start of rest whose board is in the
// ", "-joined board names, and the message after it. False when none is, or no message.
bool FindTellTarget(const std::string& rest, const std::string& boardNames, std::string& target,
                    std::string& message);
// The room name a caller's typed name becomes; empty when nothing usable is left.
std::string RoomNameOf(const std::string& typed);

void AskChatLine(Node& node);
void ShowTeleconference(Node& node);
void HandleTeleconferenceInput(Node& node, const std::string& line);

// The sysop breaks in on the node from the console: nothing for a free node, a guest or a
// caller not logged in, or a viewdata or Minitel caller. The node variable "conBack" marks it.
void StartSysopChat(int64_t nodeNumber);
// Ends the chat: the console back to its main view, the caller to the main menu.
void EndSysopChat();
// The input of state 111: a line from the caller for the console's chat window.
void HandleSysopChatInput(Node& node, const std::string& line);

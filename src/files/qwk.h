// QWK offline mail: the packet id, packing a caller's unread mail and new messages into a QWK
// packet, and importing the replies of a REP packet.
#pragma once
#include <cstdint>
#include <string>

// [system] qwk_id, else the board's name: upper-cased, only A-Z and 0-9, at most 8 characters.
std::string QwkPacketId();
// The report of importing the packet's replies for the user, lines separated by LF. The file
// is neither moved nor deleted.
std::string ImportRepPacket(int64_t userId, const std::string& path);

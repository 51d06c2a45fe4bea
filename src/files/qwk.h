// QWK offline mail: the packet id, packing a caller's unread mail and new messages into a QWK
// packet, and importing the replies of a REP packet.
// A packing changes nothing in the database: it hands back a pending list ("mail ids;area:last
// message,..."), applied by MarkPendingRead once the packet has really gone out.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// [system] qwk_id, else the board's name: upper-cased, only A-Z and 0-9, at most 8 characters;
// "ORVIK" when nothing is left.
std::string QwkPacketId();
// <data_dir>qwk/u<user id>/ (with its trailing "/").
std::string QwkUserFolder(int64_t userId);
// Makes <data_dir>qwk/ and the user's folder in it when missing; false when it can't.
bool MakeQwkUserFolder(int64_t userId);
// Packs the user's unread mail (all of it) and the new messages of every readable area (up to
// qwk_max) into <folder><ID>.QWK. The number of messages packed; 0 when there was nothing (no
// file written, an old packet kept), -1 when the archive could not be made. pending is always
// set.
int64_t PackQwkPacket(int64_t userId, int64_t level, const std::string& handle,
                      std::string& pending);
// The report of importing the packet's replies for the user, lines separated by LF. The file
// is neither moved nor deleted.
std::string ImportRepPacket(int64_t userId, const std::string& path);
// Reply text as UTF-8: read as UTF-8 when it is valid and holds a multi-byte sequence, else
// byte by byte as CP437 with 0xE3 and LF as line ends and other controls dropped.
std::string DecodeQwkText(const char* bytes, size_t length);

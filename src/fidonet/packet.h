// Type-2 packets (FTS-0001 with the 2+ capability word): building one in a link's packet
// buffer, the FidoNet date and text forms, MSGID serials, SEEN-BY lists, and reading a
// received packet message by message into the tosser. Packet buffers belong to the main
// thread; NextMsgidSerial is safe on any thread (MsgidLock).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fidonet/address.h"
#include "fidonet/fido_settings.h"

// The first size of a packet buffer; it doubles as often as an addition needs.
constexpr size_t kPacketStartBytes = 65536;
constexpr size_t kPacketHeaderBytes = 58;

void EnsurePacketRoom(FidoLink& link, size_t count);
void PutPacketByte(FidoLink& link, int64_t value);
// The low 16 bits, little-endian.
void PutPacketU16(FidoLink& link, int64_t value);
// The text's UTF-8 bytes, whole characters dropped from its end until it fits limit bytes
// (limit -1: no limit); a 0 byte after it when terminate.
void PutPacketString(FidoLink& link, std::string_view text, int64_t limit, bool terminate);
void WritePacketHeader(FidoLink& link);
void AddPackedMessage(FidoLink& link, const FidoAddress& orig, const FidoAddress& dest,
                      int64_t attribute, int64_t time, std::string_view to, std::string_view from,
                      std::string_view subject, std::string_view text);

// "dd Mon yy  hh:mm:ss" of a stored (local) time.
std::string FidoDateText(int64_t time);
// The time of a date text, read without zone shift; the current time for an invalid one.
int64_t ParseFidoDate(std::string_view text);
// CR line ends and exactly one final CR.
std::string FidoBodyText(std::string_view text);
// 8 lower-case hexadecimal digits; seeded from the clock at first use, then one more each time.
std::string NextMsgidSerial();
// Tests: the counter back to 0 (the next serial is seeded again).
void ResetMsgidSerial();

// "nnnnn/nnnnn": net and node as five digits each (longer numbers cut to their first five).
std::string NetNodeKey(int64_t net, int64_t node);
// The SEEN-BY lines of the list (sorted here), each ending in CR; "" for an empty list.
std::string SeenByLines(std::vector<std::string>& list);
// Appends the NetNodeKeys of a SEEN-BY or PATH line's entries to the list.
void ExpandNetNodeList(std::string_view text, std::vector<std::string>& list);

// The kludge texts this board writes (from the build's version).
std::string FidoPidText();   // "Orvik 1.1.0"
std::string FidoTearLine();  // "--- Orvik 1.1.0"
// The local zone's offset now as TZUTC writes it: "hhmm", "-" in front west of UTC.
std::string TzutcText();

// A packet string: UTF-8 up to the first 0 byte, or byte by byte as CP437.
std::string DecodeFidoBytes(const uint8_t* bytes, int64_t count, bool utf8);
// Reads every message of a packet into TossPackedMessage; the number of new messages, or -1
// for a file that is no type-2 packet. label names it in the log lines.
int64_t ReadPacket(const uint8_t* bytes, size_t length, const std::string& label);

// What the tosser is handed for one packed message; 1 when stored as new, else 0.
int64_t TossPackedMessage(const FidoAddress& orig, const FidoAddress& dest, int64_t attribute,
                          const std::string& date, const std::string& to, const std::string& from,
                          const std::string& subject, const uint8_t* text, size_t textLength);

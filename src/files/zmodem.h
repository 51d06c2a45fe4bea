// ZMODEM for one file each way: hex and binary headers (CRC-16 or CRC-32), ZDLE escaping,
// data subpackets with the four frame ends, ZRPOS resume on the sending side, and the usual
// opening and closing. The protocol state is one ZmodemSession per node slot; the file, its
// size and position stay in the node's transfer fields. The sender reads the file from disk as
// it streams, keeping at most 16 KiB of output waiting. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

void StartZmodemSend(Node& node);
void StartZmodemReceive(Node& node);
void ZmodemReceiveByte(Node& node, uint8_t byte);
// The same for a run of bytes, while the transfer runs; gives how many were taken.
size_t ZmodemReceiveBytes(Node& node, const uint8_t* bytes, size_t count);
void ZmodemTick(Node& node);
void AbortZmodem(Node& node, const std::string& message);
// True while a node's sender has file data it could stream now.
bool ZmodemWantsToSend(const Node& node);
std::string OctalText(int64_t value);

// XMODEM (checksum and CRC-16), XMODEM-1K and YMODEM, sender and receiver, over a node's
// transfer fields (files/transfer_state.h). The sender reads each block from disk as it goes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/node.h"

// The file name of a path (the text after the last "/").
std::string TransferFileName(const std::string& path);
// A name as the 8-bit bytes YMODEM block 0 and the ZFILE subpacket carry: CP437, with "_" for
// characters CP437 lacks; and such bytes back as UTF-8.
std::string Cp437FileName(const std::string& name);
std::string FileNameFromCp437(const uint8_t* bytes, size_t count);
// CRC-16/XMODEM: polynomial 0x1021, not reflected, no final XOR.
uint16_t Crc16Xmodem(const uint8_t* bytes, size_t count, uint16_t initial);
// A byte from the receiver of a download (modes 1 to 6).
void XmodemSendReply(Node& node, uint8_t byte);
// A byte from the sender of an upload (modes 7 to 9).
void XmodemReceiveByte(Node& node, uint8_t byte);
void SendNextXmodemBlock(Node& node);
void SendXmodemBlock(Node& node, int64_t number, const uint8_t* bytes, size_t count, size_t length);
void SendYmodemHeaderBlock(Node& node, bool end);
void CheckReceivedBlock(Node& node, size_t length);
// Appends received bytes; past 64 MiB it cancels the upload and gives false.
bool AppendReceivedData(Node& node, const uint8_t* bytes, size_t count);
void SaveReceivedFile(Node& node);
// A download's success: the board's counter and the "Sent" message.
void FinishDownload(Node& node);
// The per-pass time-outs of modes 1 to 9.
void XmodemTick(Node& node);

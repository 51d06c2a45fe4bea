// The transfer engine: starts a download or an upload on a node (state 42, input to the
// engine), carries the received bytes to the protocol, runs the time-outs on every pass and
// ends every transfer through FinishTransfer with one message, one log line and the counters.
// XMODEM, XMODEM-1K and YMODEM are in xmodem.cpp, ZMODEM in zmodem.cpp.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

enum TransferProtocol : int64_t { kProtocolXmodem = 0, kProtocolYmodem = 1, kProtocolZmodem = 2 };

// "ZMODEM", "YMODEM", "XMODEM-1K" (XMODEM with the 1K flag) or "XMODEM".
std::string TransferProtocolName(int64_t protocol, bool oneK);
void StartDownload(Node& node, const std::string& path, int64_t protocol, bool oneK);
void StartUpload(Node& node, const std::string& path, int64_t protocol);
// The common start: counters cleared, state 42 with input off, notices held ("quiet").
void BeginTransfer(Node& node);
// Ends any transfer with its message ("|10" when ok, else "|12"), the log line, and for a
// successful file-area upload its FILES.BBS line, counters, notice and badge check.
void FinishTransfer(Node& node, bool ok, const std::string& message);
// The per-pass time-outs of a running transfer.
void CheckTransferProgress(Node& node);
// One received byte, handed on by mode.
void TransferByte(Node& node, uint8_t byte);
// Received bytes while the transfer runs; gives how many it took (the rest came after its end).
size_t TransferBytes(Node& node, const uint8_t* bytes, size_t count);
// The offline-mail follow-up of a transfer marked "xferFor" (files/qwk_screens.cpp): the packet's
// pending list applied, or the received replies imported; back to the offline mail screen.
void MarkQwkPacketRead(Node& node, bool ok);

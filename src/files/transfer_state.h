// The node's transfer fields by name. A running transfer keeps its numbers in
// Node::transferWords, the upload's bytes in transferData, the block being received in
// transferBlock and the file's path in transferFile; mode 0 means no transfer runs.
// Downloads are read from disk a block at a time, so no file is ever held whole.
#pragma once
#include <cstdint>

#include "core/node.h"

enum TransferMode : int64_t {
    kModeNone = 0,
    kModeSendStart = 1,
    kModeSendHeader = 2,
    kModeSendBlock = 3,
    kModeSendEot = 4,
    kModeSendEndWait = 5,
    kModeSendEndBlock = 6,
    kModeReceiveStart = 7,
    kModeReceiving = 8,
    kModeReceiveEnd = 9,
    kModeZmodem = 10
};

enum TransferWord : int {
    kTwSize = 0,      // a download: the file's size; an upload: bytes received
    kTwPosition = 1,  // a download: offset of the block being sent
    kTwBlock = 2,     // next block to send, or the block expected next
    kTwCrc16 = 3,
    kTwOneK = 4,
    kTwErrors = 5,
    kTwLastMs = 6,
    kTwBlockFill = 7,
    kTwCanCount = 8,
    kTwProtocol = 9,
    kTwUpload = 10,  // 1 for an upload, 0 for a download
};

inline int64_t& Tw(Node& node, TransferWord w) {
    return node.transferWords[w];
}

constexpr int64_t kUploadLimit = 67108864;
constexpr uint8_t kSoh = 1, kStx = 2, kEot = 4, kAck = 6, kNak = 0x15, kCan = 0x18, kSub = 0x1A;
